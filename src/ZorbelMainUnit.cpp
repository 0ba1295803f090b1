#include "ZorbelMainUnit.h"

#include "KekkaDlg.h"
#include "ScoreText.h"
#include "platform/DefaultButton.h"
#include "platform/Exceptions.h"
#include "platform/Fonts.h"
#include "ui_ZorbelMainUnit.h"

#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

TColor32 BarColor = 0;
TZorbelForm* ZorbelForm = nullptr;

namespace {

// The playfield is designed 500 by 356 pixels; the chips' bounds stay fixed to that size
// even when the frame bitmap takes another.
constexpr std::int32_t DesignedClientWidth = 500;
constexpr std::int32_t DesignedClientHeight = 356;
constexpr std::int32_t ChipRightBound = 500;
constexpr std::int32_t ChipBottomBound = 376;

// The bar lies in rows 160 to 199, on a board in rows 200 to 219.
constexpr std::int32_t BarTop = 160;
constexpr std::int32_t BarBottom = 200;
constexpr std::int32_t BoardBottom = 220;
constexpr std::int32_t BoardInset = 80; // the board stops this far short of either edge
constexpr std::int32_t StartBarLeft = 96;
constexpr std::int32_t StartBarLength = 300;
constexpr std::int32_t ShortestBar = 2;

// A cut is a stroke from the bar's top row or above to the row beneath it or lower,
// drifting sideways less than this.
constexpr std::int64_t MaxDrift = 10;

// The flight of a chip, in pixels and pixels per tick.
constexpr std::int32_t ChipHeight = BarBottom - BarTop;
constexpr float LaunchSpeed = -12.0f;
constexpr float SpeedGainPerTick = 2.5f;
constexpr float TerminalSpeed = 30.0f;

constexpr std::uint32_t GameLengthMs = 15000;
constexpr std::uint32_t TickIntervalMs = 33;
constexpr std::uint32_t TickResolutionMs = 1;

constexpr TColor32 BackgroundColor = Color32(200, 255, 255);
constexpr TColor32 BoardColor = Color32(230, 230, 200);
constexpr TColor32 KnifeColor = Color32(255, 255, 255);
constexpr TColor32 GreenBar = Color32(16, 200, 32, 255);

// The scoreboard: 24-pixel characters, cells starting at row 8.
constexpr int ScoreFontHeight = 24;
constexpr std::int32_t ScoreTop = 8;
constexpr std::int32_t CountLeft = 8;
constexpr std::int32_t TimeLeft = 390;

// The window's own texts (START!) are 12 pixels high.
constexpr int FormFontHeight = 12;

const QString ResultSuffix = QStringLiteral("切れでした！");
const QString VersionText = QStringLiteral("ゾルベル Version 1.00");

// Where a stroke cuts: the mean of the press x and the release x, truncated toward zero.
// Computed wide, so that pointer positions far outside the window cannot overflow.
std::int32_t StrokeMid(TPoint Press, TPoint Release)
{
    return std::int32_t((std::int64_t(Press.X) + Release.X) / 2);
}

std::int64_t StrokeDrift(TPoint Press, TPoint Release)
{
    return std::llabs(std::int64_t(Press.X) - Release.X);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TZorbelChip

TZorbelChip::TZorbelChip(TPoint Corner, std::int32_t Width, std::int32_t Dx)
    : FPos(Corner), FWidth(Width), FDx(Dx), FVy(LaunchSpeed)
{
}

bool TZorbelChip::Move()
{
    FPos.X += FDx;
    FPos.Y += std::int32_t(FVy); // the speed before this tick's gain, truncated toward zero
    FVy = std::min(FVy + SpeedGainPerTick, TerminalSpeed);
    return FPos.X < -FWidth || FPos.X > ChipRightBound || FPos.Y > ChipBottomBound;
}

void TZorbelChip::Draw(TBitmap32& Bitmap) const
{
    Bitmap.FillRectS(FPos.X, FPos.Y, FPos.X + FWidth, FPos.Y + ChipHeight, BarColor);
}

// ---------------------------------------------------------------------------------------
// Creation and destruction

TZorbelForm::TZorbelForm(QWidget* Parent) : QMainWindow(Parent), FUi(std::make_unique<Ui::TZorbelForm>())
{
    FUi->setupUi(this);
    ZorbelImage = FUi->ZorbelImage;
    Button1 = FUi->Button1;
    MainMenu1 = FUi->MainMenu1;
    S1 = FUi->S1;
    Exit1 = FUi->Exit1;
    N1 = FUi->N1;
    N2 = FUi->N2;
    Help1 = FUi->Help1;
    A1 = FUi->A1;
    ZorbelImage->setFont(FormFont(FormFontHeight)); // START! takes it from its parent
    MakeDefaultButton(this, Button1);
    CreateComponents();
    BindEvents();
    SizeClientArea();
    FormCreate(this);
}

TZorbelForm::~TZorbelForm()
{
    FormDestroy(this);
}

// The non-visual components, set up in the order of the form description. The order
// matters: each write is checked against the values in force at that moment.
void TZorbelForm::CreateComponents()
{
    MMTimer1 = new TMMTimer(this);
    MMTimer1->SetEnabled(false);
    MMTimer1->SetInterval(TickIntervalMs);
    MMTimer1->SetOnTimer([this](TObject* Sender) { MMTimer1Timer(Sender); });
    MMTimer1->SetResolution(TickResolutionMs);

    ApplicationEvents1 = new TApplicationEvents(this);
    ApplicationEvents1->OnIdle = [this](TObject* Sender, bool& Done) { ApplicationEvents1Idle(Sender, Done); };
}

// Every user-interface handler runs through CallHandler, so that an exception leaving it
// is reported and the program goes on. (The tick's exceptions are reported by the timer.)
void TZorbelForm::BindEvents()
{
    ZorbelImage->OnMouseDown = [this](TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                      int Y) { CallHandler([&] { ZorbelImageMouseDown(Sender, Button, Shift, X, Y); }); };
    ZorbelImage->OnMouseMove = [this](TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y) {
        CallHandler([&] { ZorbelImageMouseMove(Sender, Shift, X, Y); });
    };
    ZorbelImage->OnMouseUp = [this](TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                    int Y) { CallHandler([&] { ZorbelImageMouseUp(Sender, Button, Shift, X, Y); }); };
    connect(Button1, &QPushButton::clicked, this, [this] { CallHandler([this] { Button1Click(Button1); }); });
    connect(N2, &QAction::triggered, this, [this] { CallHandler([this] { Button1Click(N2); }); });
    connect(Exit1, &QAction::triggered, this, [this] { CallHandler([this] { Exit1Click(Exit1); }); });
    connect(A1, &QAction::triggered, this, [this] { CallHandler([this] { A1Click(A1); }); });
}

// The window is sized so that the area below the menu bar is the designed playfield.
void TZorbelForm::SizeClientArea()
{
    resize(DesignedClientWidth, DesignedClientHeight + MainMenu1->sizeHint().height());
    layout()->activate();
}

void TZorbelForm::FormCreate(TObject*)
{
    const auto Hold = FGameLock.Hold();
    TBitmap32& Display = *ZorbelImage->Bitmap();
    Display.SetWidth(ZorbelImage->width());
    Display.SetHeight(ZorbelImage->height());
    BarColor = GreenBar;
    FBuffer = std::make_unique<TBitmap32>();
    FBuffer->SetWidth(Display.Width());
    FBuffer->SetHeight(Display.Height());
    FBuffer->Font.setPixelSize(ScoreFontHeight);
    FBarLeft = StartBarLeft;
    FBarLength = StartBarLength;
    FElapsed = 0;
    FChips.clear();
    FTimeUp = false;
    DrawField();
}

void TZorbelForm::FormDestroy(TObject*)
{
    StopTimer(); // first: no tick runs after it
    const auto Hold = FGameLock.Hold();
    FBuffer.reset();
    FChips.clear();
}

// ---------------------------------------------------------------------------------------
// Strokes

void TZorbelForm::ZorbelImageMouseDown(TObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    const auto Hold = FGameLock.Hold();
    FPressPos = {X, Y};
    FDragging = true;
}

void TZorbelForm::ZorbelImageMouseMove(TObject*, Qt::KeyboardModifiers, int X, int Y)
{
    const auto Hold = FGameLock.Hold();
    FCursorPos = {X, Y}; // the next tick's frame draws the knife line to here
}

void TZorbelForm::ZorbelImageMouseUp(TObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    const auto Hold = FGameLock.Hold();
    if (!IsRunning())
        return; // outside a game a stroke is recorded but never judged
    FDragging = false;
    FCursorPos = {X, Y};
    if (!IsValidCut(FPressPos, FCursorPos))
        return;
    CutBar(StrokeMid(FPressPos, FCursorPos));
    DrawField();
}

bool TZorbelForm::IsRunning() const
{
    return MMTimer1->Enabled();
}

bool TZorbelForm::IsValidCut(TPoint Press, TPoint Release) const
{
    if (StrokeDrift(Press, Release) >= MaxDrift)
        return false;
    if (Press.Y > BarTop || Release.Y < BarBottom)
        return false;
    const std::int32_t Mid = StrokeMid(Press, Release);
    return FBarLeft <= Mid && Mid < std::int64_t(FBarLeft) + FBarLength;
}

// Splits the bar at column Mid, which lies on it: the shorter piece flies off (the left
// one when both are equally long) and the bar keeps the rest, never shorter than 2.
void TZorbelForm::CutBar(std::int32_t Mid)
{
    ++FCutCount;
    const std::int32_t LeftPiece = Mid - FBarLeft;
    if (LeftPiece > FBarLength / 2) {
        FChips.emplace_back(TPoint{Mid, BarTop}, FBarLength - LeftPiece, +1);
        FBarLength = LeftPiece;
    } else {
        FChips.emplace_back(TPoint{FBarLeft, BarTop}, LeftPiece, -1);
        FBarLength -= LeftPiece;
        FBarLeft = Mid;
    }
    // Only a bar of 2 cut one pixel from its left end gets here: it creeps one pixel right.
    FBarLength = std::max(FBarLength, ShortestBar);
}

// ---------------------------------------------------------------------------------------
// The tick, on the timer's thread

void TZorbelForm::MMTimer1Timer(TObject*)
{
    const auto Hold = FGameLock.Hold();
    FElapsed = timeGetTime() - FStartTime; // modulo 2^32: a wrap of the clock is harmless
    if (FElapsed > GameLengthMs) {
        // The end of the game belongs to the user-interface thread; wake it up for it.
        if (!FTimeUp.exchange(true))
            Application->WakeUp();
        return;
    }
    MoveChips();
    DrawField();
}

// Every chip moves exactly once; those that have left are removed, the rest keep order.
void TZorbelForm::MoveChips()
{
    for (std::size_t Index = 0; Index < FChips.size();) {
        if (FChips[Index].Move())
            FChips.erase(FChips.begin() + std::ptrdiff_t(Index));
        else
            ++Index;
    }
}

// ---------------------------------------------------------------------------------------
// Drawing: every frame is composed whole in FBuffer, then copied to the display at once.

void TZorbelForm::DrawField()
{
    TBitmap32& Frame = *FBuffer;
    Frame.Clear(BackgroundColor);
    Frame.FillRectS(FBarLeft, BarTop, FBarLeft + FBarLength, BarBottom, BarColor);
    Frame.FillRectS(BoardInset, BarBottom, Frame.Width() - BoardInset, BoardBottom, BoardColor);
    if (FDragging)
        DrawKnifeLine();
    for (const TZorbelChip& Chip : FChips)
        Chip.Draw(Frame);
    Frame.Textout(CountLeft, ScoreTop, QStringLiteral("Count:") + FormatCount(FCutCount));
    Frame.Textout(TimeLeft, ScoreTop, QStringLiteral("Time :") + FormatElapsed(FElapsed, DecimalSeparator()));

    TBitmap32& Display = *ZorbelImage->Bitmap();
    const auto DisplayLock = Display.Lock();
    Display.Draw(0, 0, Frame);
}

// The knife line shows where the stroke under way would cut, while it could still cut.
void TZorbelForm::DrawKnifeLine()
{
    if (StrokeDrift(FPressPos, FCursorPos) >= MaxDrift)
        return;
    const std::int32_t Mid = StrokeMid(FPressPos, FCursorPos);
    FBuffer->LineAS(Mid, FPressPos.Y, Mid, FCursorPos.Y, KnifeColor, false);
}

// ---------------------------------------------------------------------------------------
// The flow of a game, on the user-interface thread

void TZorbelForm::Button1Click(TObject*)
{
    Button1->hide();
    Button1->clearFocus(); // Qt leaves the focus on a hidden button, which would take keys
    try {
        StartGame();
    } catch (const EOutOfResources&) {
        // No timer could be had: back to idle, so that a second try can work. Nothing is
        // armed, so disabling waits for nothing. The report follows.
        StopTimer();
        Button1->show();
        throw;
    }
}

// Restarts the bar and the clock. The count and the chips in flight carry on: after a
// result they are already reset, and a restart during a game keeps them.
void TZorbelForm::StartGame()
{
    const auto Hold = FGameLock.Hold();
    MMTimer1->SetEnabled(true); // arming never waits; a running game keeps its phase
    FTimeUp = false;
    FBarLeft = StartBarLeft;
    FBarLength = StartBarLength;
    FStartTime = timeGetTime();
}

// Disabling waits for a tick under way, which may be waiting for the game lock: never
// under the lock (GameLock.h).
void TZorbelForm::StopTimer()
{
    FGameLock.ExpectNotHeld("disabling the timer");
    MMTimer1->SetEnabled(false);
}

void TZorbelForm::ApplicationEvents1Idle(TObject*, bool& Done)
{
    if (FTimeUp.load()) {
        StopTimer();
        {
            const auto Hold = FGameLock.Hold();
            FTimeUp = false;
            FElapsed = GameLengthMs;
            FDragging = false;
            DrawField();
            KekkaDispDlg->Label1->setText(FormatCount(FCutCount) + ResultSuffix);
        }
        KekkaDispDlg->ShowModal();
        ResetPlayfield();
        Button1->show();
    }
    Done = true;
}

void TZorbelForm::ResetPlayfield()
{
    const auto Hold = FGameLock.Hold();
    FElapsed = 0;
    FCutCount = 0;
    FChips.clear();
    FBarLeft = StartBarLeft;
    FBarLength = StartBarLength;
    DrawField();
}

void TZorbelForm::Exit1Click(TObject*)
{
    close();
}

void TZorbelForm::A1Click(TObject*)
{
    ShowMessage(VersionText);
}
