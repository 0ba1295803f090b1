#include "ZorbelMainUnit.h"

#include "KekkaDlg.h"
#include "core/ScoreText.h"
#include "platform/DecimalSeparator.h"
#include "platform/DefaultButton.h"
#include "platform/DrawnTexts.h"
#include "platform/Exceptions.h"
#include "platform/Fonts.h"
#include "ui_ZorbelMainUnit.h"

#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

TZorbelForm* ZorbelForm = nullptr;

namespace {

using ZorbelCore::DesignedFieldHeight;
using ZorbelCore::DesignedFieldWidth;

// The window's own texts (START!) are 12 pixels high.
constexpr int FormFontHeight = 12;

const QString VersionText = QStringLiteral("ゾルベル Version 1.00");

// The scoreboard as a screen reader finds it: the count at the left and the time at the right,
// where the frame shows them, one line of the score font high.
constexpr int ScoreLineHeight = ZorbelCore::ScoreFontHeight + 6;
enum { CountTextIndex, TimeTextIndex };
// How often the time is read out to screen readers while a game runs; the count follows
// each cut at once.
constexpr int ScoreReadIntervalMs = 1000;

} // namespace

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
    MMTimer1->SetInterval(ZorbelCore::TickIntervalMs);
    MMTimer1->SetOnTimer([this](TObject* Sender) { MMTimer1Timer(Sender); });
    MMTimer1->SetResolution(ZorbelCore::TickResolutionMs);

    ApplicationEvents1 = new TApplicationEvents(this);
    ApplicationEvents1->OnIdle = [this](TObject* Sender, bool& Done) { ApplicationEvents1Idle(Sender, Done); };

    FScoreTexts = new TDrawnTexts(
        *ZorbelImage,
        {QRect(ZorbelCore::CountLeft, ZorbelCore::ScoreTop, ZorbelCore::TimeLeft - ZorbelCore::CountLeft, ScoreLineHeight),
         QRect(ZorbelCore::TimeLeft, ZorbelCore::ScoreTop, DesignedFieldWidth - ZorbelCore::TimeLeft, ScoreLineHeight)},
        [this](int Index) { return ScoreTextForReaders(Index); });
    FScoreReadTimer = new QTimer(this);
    FScoreReadTimer->setInterval(ScoreReadIntervalMs);
    connect(FScoreReadTimer, &QTimer::timeout, this, [this] { ReadTimeToReaders(); });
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
    resize(DesignedFieldWidth, DesignedFieldHeight + MainMenu1->sizeHint().height());
    layout()->activate();
}

// The bitmaps take the playfield's size at this moment; the game composes its first frame.
void TZorbelForm::FormCreate(TObject*)
{
    const auto Hold = FGameLock.Hold();
    TBitmap32& Display = *ZorbelImage->Bitmap();
    Display.SetWidth(ZorbelImage->width());
    Display.SetHeight(ZorbelImage->height());
    ZorbelImage->TextFont().setPixelSize(ZorbelCore::ScoreFontHeight);
    FTextRecorder.SetFont(ZorbelImage->TextFont());
    FTimeUp = false;
    FGame.Create(Display.Width(), Display.Height(), DecimalSeparator());
    ShowScoreToReaders();
}

void TZorbelForm::FormDestroy(TObject*)
{
    StopTimer(); // first: no tick runs after it; the game goes with the window
}

// ---------------------------------------------------------------------------------------
// Strokes

void TZorbelForm::ZorbelImageMouseDown(TObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    const auto Hold = FGameLock.Hold();
    FGame.MouseDown(X, Y);
}

void TZorbelForm::ZorbelImageMouseMove(TObject*, Qt::KeyboardModifiers, int X, int Y)
{
    const auto Hold = FGameLock.Hold();
    FGame.MouseMove(X, Y);
}

void TZorbelForm::ZorbelImageMouseUp(TObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    const auto Hold = FGameLock.Hold();
    const std::int32_t CountBefore = FGame.CutCount();
    FGame.MouseUp(X, Y);
    if (FGame.CutCount() != CountBefore)
        ShowScoreToReaders();
}

// A game runs exactly while the timer is enabled; the game arms and stops it (StartTicks,
// StopTicks).
bool TZorbelForm::IsRunning() const
{
    return MMTimer1->Enabled();
}

// ---------------------------------------------------------------------------------------
// The tick, on the timer's thread

void TZorbelForm::MMTimer1Timer(TObject*)
{
    const auto Hold = FGameLock.Hold();
    FGame.Tick(timeGetTime());
    // The end of the game belongs to the user-interface thread; wake it up for it.
    if (FGame.TimeUp() && !FTimeUp.exchange(true))
        Application->WakeUp();
}

// ---------------------------------------------------------------------------------------
// The game's front end

// The frame's final copy into the display takes the display's lock, beside the repaint; its
// texts go with its pixels. Only what changed is copied: the display holds the last frame.
void TZorbelForm::ShowFrame(const ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Changed)
{
    TBitmap32& Display = *ZorbelImage->Bitmap();
    const auto DisplayLock = Display.Lock();
    FTextRecorder.HandOver(Display.Texts);
    Display.CopyChanged(Frame, Changed);
}

// Arming never waits, so it runs under the game lock; a running game keeps its phase. When
// no timer can be had, Button1Click puts the timer back to disabled, outside the lock.
void TZorbelForm::StartTicks()
{
    MMTimer1->SetEnabled(true);
}

// The game asks for this at its end, under the game lock; the idle handler has disabled the
// timer before it took the lock, so nothing is left to do. Disabling here would wait for a
// tick that waits for the lock: StopTimer refuses it.
void TZorbelForm::StopTicks()
{
    if (MMTimer1->Enabled())
        StopTimer();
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
        // No timer could be had: back to idle, so that a second try can work (the game has
        // stayed idle). Nothing is armed, so disabling waits for nothing. The report follows.
        StopTimer();
        ShowStart();
        throw;
    }
    FScoreReadTimer->start();
}

// START! comes back with the focus, whatever had it before and whichever window the window
// system activates first: a keyboard or screen-reader player finds themselves on it, and
// Enter and Space press it.
void TZorbelForm::ShowStart()
{
    Button1->show();
    Button1->setFocus(Qt::OtherFocusReason);
}

// Past the limit the ticks go on measuring but draw nothing (while a menu holds the end of
// the game back, for one): the time read out stays the one on screen until the end draws
// 15.00.
void TZorbelForm::ReadTimeToReaders()
{
    const auto Hold = FGameLock.Hold();
    if (!FGame.TimeUp())
        ShowScoreToReaders();
}

// What the scoreboard shows, for screen readers; called with the game lock held, on the
// user-interface thread. It keeps the two numbers, and says which text has changed; the
// texts are made only when a screen reader reads them.
void TZorbelForm::ShowScoreToReaders()
{
    const std::int32_t Count = FGame.CutCount();
    const std::uint32_t Elapsed = FGame.Elapsed();
    if (Count != FScoreShownCount) {
        FScoreShownCount = Count;
        FScoreTexts->Changed(CountTextIndex);
    }
    if (Elapsed != FScoreShownElapsed) {
        FScoreShownElapsed = Elapsed;
        FScoreTexts->Changed(TimeTextIndex);
    }
}

// The numbers are the user-interface thread's own copies; the separator is set at creation.
QString TZorbelForm::ScoreTextForReaders(int Index) const
{
    const std::string Text = Index == CountTextIndex
                                 ? ZorbelCore::CountText(FScoreShownCount)
                                 : ZorbelCore::TimeText(FScoreShownElapsed, FGame.DecimalSeparator());
    return QString::fromStdString(Text);
}

void TZorbelForm::StartGame()
{
    const auto Hold = FGameLock.Hold();
    FGame.Start(timeGetTime());
    FTimeUp = false;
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
        bool Ended = false;
        {
            const auto Hold = FGameLock.Hold();
            FTimeUp = false;
            Ended = FGame.EndGame(); // it draws the final frame
            if (Ended) {
                FScoreReadTimer->stop();
                ShowScoreToReaders();
                KekkaDispDlg->Label1->setText(QString::fromStdString(FGame.ResultText()));
            }
        }
        if (Ended) {
            KekkaDispDlg->ShowModal();
            ResetPlayfield();
            ShowStart();
        }
    }
    Done = true;
}

void TZorbelForm::ResetPlayfield()
{
    const auto Hold = FGameLock.Hold();
    FGame.ResetAfterResult();
    ShowScoreToReaders();
}

void TZorbelForm::Exit1Click(TObject*)
{
    close();
}

void TZorbelForm::A1Click(TObject*)
{
    ShowMessage(VersionText);
    // Whatever had the focus before the box, START!, when shown, has it after it.
    if (!Button1->isHidden())
        Button1->setFocus(Qt::OtherFocusReason);
}
