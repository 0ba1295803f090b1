// The main window of the game: the bar, the strokes that cut it, the chips that fly off,
// the tick that keeps the time, the drawing of the playfield and the flow of a game.
#pragma once

#include "GameLock.h"
#include "MMTimer.h"
#include "platform/Application.h"
#include "platform/Bitmap32.h"
#include "platform/Image32.h"

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
namespace Ui {
class TZorbelForm;
}

// The colour of the bar and of every chip; FormCreate sets it.
extern TColor32 BarColor;

// A piece cut off the bar, in ballistic flight out of the playfield.
class TZorbelChip {
public:
    TZorbelChip(TPoint Corner, std::int32_t Width, std::int32_t Dx);

    // One tick of flight. Answers true once the chip has left the field.
    bool Move();
    void Draw(TBitmap32& Bitmap) const;

    TPoint Pos() const { return FPos; }
    std::int32_t Width() const { return FWidth; }
    std::int32_t Dx() const { return FDx; }
    float Vy() const { return FVy; }

private:
    TPoint FPos;        // top-left corner
    std::int32_t FWidth; // 0 or more
    std::int32_t FDx;    // +1 for a right piece, -1 for a left piece
    float FVy;           // vertical speed in pixels per tick, negative upwards
};

class TZorbelForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TZorbelForm(QWidget* Parent = nullptr);
    ~TZorbelForm() override;

    // Components, in the order of the form description.
    TImage32* ZorbelImage;
    TMMTimer* MMTimer1;
    QPushButton* Button1;
    TApplicationEvents* ApplicationEvents1;
    QMenuBar* MainMenu1;
    QMenu* S1;
    QAction* Exit1;
    QAction* N1;
    QAction* N2;
    QMenu* Help1;
    QAction* A1;

    // Event handlers.
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void ZorbelImageMouseDown(TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ZorbelImageMouseUp(TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MMTimer1Timer(TObject* Sender);
    void Button1Click(TObject* Sender);
    void ApplicationEvents1Idle(TObject* Sender, bool& Done);
    void ZorbelImageMouseMove(TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void Exit1Click(TObject* Sender);
    void A1Click(TObject* Sender);

private:
    friend struct TZorbelFormTestAccess;

    void CreateComponents();
    void BindEvents();
    void SizeClientArea();
    bool IsRunning() const;
    bool IsValidCut(TPoint Press, TPoint Release) const;
    void CutBar(std::int32_t Mid);
    void MoveChips();
    void StartGame();
    void StopTimer();
    void DrawField();
    void DrawKnifeLine();
    void ResetPlayfield();

    std::unique_ptr<Ui::TZorbelForm> FUi;
    TGameLock FGameLock;

    // Game state; see GameLock.h for who may touch it when.
    std::unique_ptr<TBitmap32> FBuffer;
    std::vector<TZorbelChip> FChips;
    TPoint FPressPos;
    TPoint FCursorPos;
    bool FDragging = false;
    std::int32_t FBarLeft = 0;
    std::int32_t FBarLength = 0;
    std::int32_t FCutCount = 0;
    std::uint32_t FStartTime = 0;
    std::uint32_t FElapsed = 0;
    std::atomic<bool> FTimeUp{false};
};

extern TZorbelForm* ZorbelForm;
