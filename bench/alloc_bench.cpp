// Heap allocations on the paths that run for every frame: DrawField, a tick, an accepted
// cut, one Textout, and a whole frame shown (DrawField, then the repaint that the event loop
// runs for it). Every form of operator new is replaced, and malloc, calloc, realloc and the
// aligned allocators are interposed (forwarding to the C library's own entry points), so that
// Qt's allocations count too. Only the calling thread's allocations are counted.
//
//   QT_QPA_PLATFORM=offscreen alloc_bench [--calls N]     (default 200)
//
// The reference in the same run: Qt's own QPainter::drawText of the same text on an image
// and painter that are kept, which is what a Textout costs at the least when it goes
// through Qt's text engine.
#include "ZorbelMainUnit.h"
#include "core/ScoreText.h"
#include "platform/Application.h"
#include "platform/DecimalSeparator.h"
#include "support/FakeTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORBEL_ALLOC_COUNTING 0 // the sanitizers own malloc; nothing to count here
#else
#define ZORBEL_ALLOC_COUNTING 1
#endif

namespace {

// Per thread, so that the timer's and Qt's other threads do not count; plain words in the
// executable's static TLS, so that reading them never allocates.
thread_local bool tCounting = false;
thread_local std::uint64_t tNews = 0;
thread_local std::uint64_t tMallocs = 0;

inline void CountNew()
{
    if (tCounting)
        ++tNews;
}

inline void CountMalloc()
{
    if (tCounting)
        ++tMallocs;
}

} // namespace

#if ZORBEL_ALLOC_COUNTING

extern "C" {
void* __libc_malloc(std::size_t Size);
void* __libc_calloc(std::size_t Count, std::size_t Size);
void* __libc_realloc(void* Block, std::size_t Size);
void* __libc_memalign(std::size_t Alignment, std::size_t Size);
void __libc_free(void* Block);

void* malloc(std::size_t Size)
{
    CountMalloc();
    return __libc_malloc(Size);
}

void* calloc(std::size_t Count, std::size_t Size)
{
    CountMalloc();
    return __libc_calloc(Count, Size);
}

// A realloc that moves or grows counts as one allocation; a free through realloc does not.
void* realloc(void* Block, std::size_t Size)
{
    if (Size != 0)
        CountMalloc();
    return __libc_realloc(Block, Size);
}

void* memalign(std::size_t Alignment, std::size_t Size)
{
    CountMalloc();
    return __libc_memalign(Alignment, Size);
}

void* aligned_alloc(std::size_t Alignment, std::size_t Size)
{
    CountMalloc();
    return __libc_memalign(Alignment, Size);
}

int posix_memalign(void** Block, std::size_t Alignment, std::size_t Size)
{
    CountMalloc();
    void* const Got = __libc_memalign(Alignment, Size);
    if (Got == nullptr)
        return ENOMEM;
    *Block = Got;
    return 0;
}

void free(void* Block)
{
    __libc_free(Block);
}
} // extern "C"

namespace {

void* NewBlock(std::size_t Size)
{
    CountNew();
    void* const Block = __libc_malloc(Size == 0 ? 1 : Size);
    if (Block == nullptr)
        throw std::bad_alloc();
    return Block;
}

void* NewAlignedBlock(std::size_t Size, std::align_val_t Alignment)
{
    CountNew();
    void* const Block = __libc_memalign(std::size_t(Alignment), Size == 0 ? 1 : Size);
    if (Block == nullptr)
        throw std::bad_alloc();
    return Block;
}

} // namespace

void* operator new(std::size_t Size) { return NewBlock(Size); }
void* operator new[](std::size_t Size) { return NewBlock(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept
{
    try {
        return NewBlock(Size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept
{
    try {
        return NewBlock(Size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t Size, std::align_val_t Alignment) { return NewAlignedBlock(Size, Alignment); }
void* operator new[](std::size_t Size, std::align_val_t Alignment) { return NewAlignedBlock(Size, Alignment); }
void* operator new(std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept
{
    try {
        return NewAlignedBlock(Size, Alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept
{
    try {
        return NewAlignedBlock(Size, Alignment);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* Block) noexcept { __libc_free(Block); }
void operator delete[](void* Block) noexcept { __libc_free(Block); }
void operator delete(void* Block, std::size_t) noexcept { __libc_free(Block); }
void operator delete[](void* Block, std::size_t) noexcept { __libc_free(Block); }
void operator delete(void* Block, const std::nothrow_t&) noexcept { __libc_free(Block); }
void operator delete[](void* Block, const std::nothrow_t&) noexcept { __libc_free(Block); }
void operator delete(void* Block, std::align_val_t) noexcept { __libc_free(Block); }
void operator delete[](void* Block, std::align_val_t) noexcept { __libc_free(Block); }
void operator delete(void* Block, std::size_t, std::align_val_t) noexcept { __libc_free(Block); }
void operator delete[](void* Block, std::size_t, std::align_val_t) noexcept { __libc_free(Block); }
void operator delete(void* Block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(Block); }
void operator delete[](void* Block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(Block); }

#endif // ZORBEL_ALLOC_COUNTING

namespace {

constexpr int kDefaultCalls = 200;
constexpr int kChipsInFlight = 10;
constexpr std::uint32_t kTickMs = 33;

struct Counts {
    double News = 0;
    double Mallocs = 0;
    double Total() const { return News + Mallocs; }
};

// Runs Step Calls times with counting on, after one uncounted warm-up call (first-use
// caches are not what a frame costs); answers the allocations per call.
Counts CountPerCall(int Calls, const std::function<void()>& Step)
{
    Step();
    tNews = 0;
    tMallocs = 0;
    tCounting = true;
    for (int Call = 0; Call < Calls; ++Call)
        Step();
    tCounting = false;
    return {double(tNews) / Calls, double(tMallocs) / Calls};
}

void SetUpChips(TZorbelFormTestAccess& Game)
{
    Game.Chips().clear();
    for (int Chip = 0; Chip < kChipsInFlight; ++Chip)
        Game.Chips().emplace_back(TPoint{100 + 30 * Chip, 160}, 8 + 5 * Chip, Chip % 2 == 0 ? -1 : +1);
}

void PrintRow(const char* Measure, const Counts& Measured, const char* Reference, const char* Goal, bool Met)
{
    char Value[96];
    std::snprintf(Value, sizeof Value, "%.2f (new %.2f, malloc %.2f)", Measured.Total(), Measured.News,
                  Measured.Mallocs);
    std::printf("| alloc | %s | %s | %s | - | %s | %s |\n", Measure, Value, Reference, Goal, Met ? "met" : "NOT met");
}

int ParseCalls(int argc, char** argv)
{
    for (int Arg = 1; Arg + 1 < argc; ++Arg)
        if (std::strcmp(argv[Arg], "--calls") == 0 && std::atoi(argv[Arg + 1]) > 0)
            return std::atoi(argv[Arg + 1]);
    return kDefaultCalls;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZORBEL_ALLOC_COUNTING) {
        std::printf("| alloc | skipped: built with a sanitizer, which owns malloc | - | - | - | - | - |\n");
        return EXIT_SUCCESS;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int Calls = ParseCalls(argc, argv);
    QApplication App(argc, argv);
    TApplication Zorbel;
    Application->Initialize(argc, argv);

    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake(Fake);
    TZorbelForm Form;
    TZorbelFormTestAccess Game(Form);
    Form.show();
    QCoreApplication::processEvents();
    Game.CutCount() = 17;
    Game.Elapsed() = 7345;
    Game.Dragging() = true;
    Game.PressPos() = {250, 110};
    Game.CursorPos() = {253, 240};
    SetUpChips(Game);

    const Counts DrawField = CountPerCall(Calls, [&] { Game.DrawField(); });
    // As in a game, where the time text changes on every tick and the count on every cut:
    // Qt's glyph cache now and then takes in a glyph at a new position.
    const Counts DrawFieldNewTexts = CountPerCall(Calls, [&] {
        ++Game.CutCount();
        Game.Elapsed() += kTickMs;
        Game.DrawField();
    });
    Game.CutCount() = 17;
    Game.Elapsed() = 7345;

    TBitmap32 TextBitmap;
    TextBitmap.SetSize(Game.Buffer().Width(), Game.Buffer().Height());
    TQtTextOutput TextOutput;
    TextOutput.Font = Game.ScoreFont();
    const QString TimeText = QStringLiteral("Time :7.35");
    const Counts Textout = CountPerCall(Calls, [&] { TextOutput.Textout(TextBitmap, 390, 8, "Time :7.35"); });
    const Counts Formatting = CountPerCall(Calls, [&] {
        const std::string Count = "Count:" + ZorbelCore::FormatCount(Game.CutCount());
        const std::string Time = "Time :" + ZorbelCore::FormatElapsed(Game.Elapsed(), DecimalSeparator());
    });
    QImage Kept = TextBitmap.AsImage();
    QPainter KeptPainter(&Kept);
    KeptPainter.setFont(TextOutput.Font);
    KeptPainter.setPen(QGuiApplication::palette().color(QPalette::WindowText));
    const Counts BareDrawText = CountPerCall(Calls, [&] { KeptPainter.drawText(QPointF(390, 30), TimeText); });
    KeptPainter.end();

    // A tick within the game: the chips move and the frame is drawn. The chips are put back
    // every 15 ticks so that ten stay in flight.
    // The tick is fired by its id: the fake's FireAll lists the armed events in a new vector,
    // which is the fake's allocation, not the program's.
    Form.Button1Click(nullptr);
    const std::uint32_t TimerId = Fake.ArmedEvents().at(0);
    int TickNumber = 0;
    const Counts Tick = CountPerCall(Calls, [&] {
        if (++TickNumber % 15 == 0)
            SetUpChips(Game);
        Fake.Advance(kTickMs);
        Fake.FireTick(TimerId);
    });

    // An accepted cut through the pointer handlers; the bar is put back before every cut and
    // the chips now and then, so that every stroke cuts and ten chips stay in flight.
    int CutNumber = 0;
    const std::int32_t CountBeforeCuts = Game.CutCount();
    const Counts Cut = CountPerCall(Calls, [&] {
        Game.BarLeft() = 96;
        Game.BarLength() = 300;
        if (++CutNumber % kChipsInFlight == 0)
            SetUpChips(Game);
        Game.Stroke({250, 100}, {251, 250});
    });
    const bool EveryCutAccepted = Game.CutCount() - CountBeforeCuts == Calls + 1;
    const Counts Rejected = CountPerCall(Calls, [&] { Game.Stroke({250, 100}, {280, 250}); });

    // A frame as the player gets it in a game: the chips moved and the time on, the frame
    // drawn, then shown by the repaint that the event loop runs (of only what changed).
    int ShownNumber = 0;
    const Counts Shown = CountPerCall(Calls, [&] {
        if (++ShownNumber % 15 == 0)
            SetUpChips(Game);
        for (TZorbelChip& Chip : Game.Chips())
            Chip.Move();
        Game.Elapsed() += kTickMs;
        Game.DrawField();
        QCoreApplication::processEvents();
    });
    // The same with the texts as they were (the time standing, as once it is up): what the
    // repaint of the chips' pixels costs apart from laying a new text out.
    const Counts ShownSameTexts = CountPerCall(Calls, [&] {
        if (++ShownNumber % 15 == 0)
            SetUpChips(Game);
        for (TZorbelChip& Chip : Game.Chips())
            Chip.Move();
        Game.DrawField();
        QCoreApplication::processEvents();
    });
    // Nothing changed at all: the frame composed, nothing repainted.
    const Counts ShownNothing = CountPerCall(Calls, [&] {
        Game.DrawField();
        QCoreApplication::processEvents();
    });

    char Reference[128];
    std::snprintf(Reference, sizeof Reference, "Qt drawText on a kept painter: %.2f", BareDrawText.Total());
    PrintRow("per Textout (one scoreboard text)", Textout, Reference, "-", true);
    PrintRow("per DrawField (two texts)", DrawField, "2 x Textout + formatting", "only the two texts",
             DrawField.Total() <= 2 * Textout.Total() + Formatting.Total() + 0.01);
    PrintRow("formatting the two texts", Formatting, "-", "-", true);
    std::snprintf(Reference, sizeof Reference, "DrawField with new texts: %.2f", DrawFieldNewTexts.Total());
    const double Slack = 0.05; // per call: rounding of the averages
    PrintRow("per tick (move 10 chips + DrawField)", Tick, Reference, "DrawField's only",
             Tick.Total() <= DrawFieldNewTexts.Total() + Slack);
    PrintRow(EveryCutAccepted ? "per accepted cut (handlers + DrawField)" : "per cut (NOT every one accepted)", Cut,
             Reference, "DrawField's only", EveryCutAccepted && Cut.Total() <= DrawFieldNewTexts.Total() + Slack);
    PrintRow("per rejected stroke (press, move, release)", Rejected, "-", "0", Rejected.Total() == 0);
    PrintRow("per frame shown (chips moved, time on, DrawField + repaint)", Shown, Reference, "0",
             Shown.Total() == 0);
    PrintRow("of which with the texts unchanged (chips moved, DrawField + repaint)", ShownSameTexts, "-", "0",
             ShownSameTexts.Total() == 0);
    PrintRow("of which with nothing changed (DrawField, no repaint)", ShownNothing, "-", "0", ShownNothing.Total() == 0);
    std::fflush(stdout);
    return EXIT_SUCCESS;
}
