// The main window of the game: it holds the game (core/ZorbelGame.h) and wires it to the
// widgets, the menus, the timer and the idle notification. The timer ticks on a thread of
// its own; the window keeps that thread and its own apart (GameLock.h).
#pragma once

#include "GameLock.h"
#include "MMTimer.h"
#include "core/FrontEnd.h"
#include "core/GameConstants.h"
#include "core/ZorbelGame.h"
#include "platform/Application.h"
#include "platform/Bitmap32.h"
#include "platform/FrameTexts.h"
#include "platform/Image32.h"
#include "platform/TextOutput.h"

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class TDrawnTexts;
namespace Ui {
class TZorbelForm;
}

// The colour of the bar and of every chip, and the chip itself, are the game's.
using ZorbelCore::BarColor;
using ZorbelCore::TZorbelChip;

// The form is the game's front end: its frames go to the playfield, its tick is MMTimer1.
class TZorbelForm : public QMainWindow, private ZorbelCore::TFrameDisplay, private ZorbelCore::TTicker {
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
    void StartGame();
    void StopTimer();
    void ResetPlayfield();
    void ShowStart();
    void ShowScoreToReaders();
    void ReadTimeToReaders();
    QString ScoreTextForReaders(int Index) const;

    // The game's front end.
    void ShowFrame(const ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Changed) override;
    void StartTicks() override;
    void StopTicks() override;

    std::unique_ptr<Ui::TZorbelForm> FUi;
    TGameLock FGameLock;
    // The frame's texts, recorded for the playfield to draw over the frame (FrameTexts.h).
    TFrameTextRecorder FTextRecorder;
    // The game's state; see GameLock.h for who may touch it when.
    ZorbelCore::TZorbelGame FGame{FTextRecorder, *this, *this};
    // The game's time-up flag as the user-interface thread sees it between two handlers:
    // raised by the tick, cleared by a start and by the end of the game, all under the lock.
    std::atomic<bool> FTimeUp{false};
    // The scoreboard as screen readers find it, on the user-interface thread only: its texts
    // on the playfield, the timer that reads the time out once a second while a game runs,
    // and the count and time they read, those of a created game at first.
    TDrawnTexts* FScoreTexts = nullptr;
    QTimer* FScoreReadTimer = nullptr;
    std::int32_t FScoreShownCount = 0;
    std::uint32_t FScoreShownElapsed = 0;
};

extern TZorbelForm* ZorbelForm;
