// The game as the page's script sees it: one game on the page's front end, and plain
// functions to drive it and to read what it shows. Every call runs to its end at once; the
// script keeps the tick, the pointer and the dialogs.
#include "core/GameConstants.h"
#include "core/ScoreText.h"
#include "core/ZorbelGame.h"
#include "web/src/PageClock.h"
#include "web/src/PageFrontEnd.h"

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace ZorbelCore;
using namespace ZorbelPage;

ZorbelPage::TPageFrontEnd FrontEnd;
TZorbelGame Game{FrontEnd, FrontEnd, FrontEnd};

// Where the script puts a string for the next call that takes one, NUL-terminated.
char TextInput[64] = {};
std::string ResultLine;

const ZorbelPage::TPageText* FrameText(int Index)
{
    const auto& Texts = FrontEnd.FrameTexts();
    if (Index < 0 || std::size_t(Index) >= Texts.size())
        return nullptr;
    return &Texts[std::size_t(Index)];
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* zorbel_text_input() { return TextInput; }
EMSCRIPTEN_KEEPALIVE int zorbel_text_input_size() { return int(sizeof TextInput); }

// The playfield at its designed size, with the decimal separator in the text input.
EMSCRIPTEN_KEEPALIVE void zorbel_create()
{
    TextInput[sizeof TextInput - 1] = '\0';
    const char* Separator = TextInput[0] ? TextInput : ".";
    // Every time a game can show before its end, and the first counts, known before a game
    // runs: its ticks then make no text that the page has not read.
    for (std::uint32_t Ms = 0; Ms <= GameLengthMs + TickIntervalMs; Ms += 10)
        FrontEnd.Learn(TimeText(Ms, Separator));
    for (std::int32_t Count = 0; Count < 100; ++Count)
        FrontEnd.Learn(CountText(Count));
    Game.Create(DesignedFieldWidth, DesignedFieldHeight, Separator);
}

EMSCRIPTEN_KEEPALIVE void zorbel_mouse_down(std::int32_t X, std::int32_t Y) { Game.MouseDown(X, Y); }
EMSCRIPTEN_KEEPALIVE void zorbel_mouse_move(std::int32_t X, std::int32_t Y) { Game.MouseMove(X, Y); }
EMSCRIPTEN_KEEPALIVE void zorbel_mouse_up(std::int32_t X, std::int32_t Y) { Game.MouseUp(X, Y); }

EMSCRIPTEN_KEEPALIVE void zorbel_tick(double NowMs) { Game.Tick(ClockMs(NowMs)); }
EMSCRIPTEN_KEEPALIVE int zorbel_start(double NowMs) { return Game.Start(ClockMs(NowMs)); }
EMSCRIPTEN_KEEPALIVE int zorbel_end_game() { return Game.EndGame(); }
EMSCRIPTEN_KEEPALIVE void zorbel_reset_after_result() { Game.ResetAfterResult(); }
EMSCRIPTEN_KEEPALIVE void zorbel_abandon_game() { Game.AbandonGame(); }

EMSCRIPTEN_KEEPALIVE int zorbel_state() { return int(Game.State()); }
EMSCRIPTEN_KEEPALIVE int zorbel_time_up() { return Game.TimeUp(); }
EMSCRIPTEN_KEEPALIVE int zorbel_ticks_armed() { return FrontEnd.TicksArmed(); }
EMSCRIPTEN_KEEPALIVE std::int32_t zorbel_cut_count() { return Game.CutCount(); }
EMSCRIPTEN_KEEPALIVE const char* zorbel_result_text()
{
    ResultLine = Game.ResultText();
    return ResultLine.c_str();
}

// When the page's tick is due (PageClock.h).
EMSCRIPTEN_KEEPALIVE double zorbel_first_tick_deadline(double ArmedMs) { return FirstTickDeadlineMs(ArmedMs); }
EMSCRIPTEN_KEEPALIVE double zorbel_next_tick_deadline(double DueMs, double NowMs)
{
    return NextTickDeadlineMs(DueMs, NowMs);
}

EMSCRIPTEN_KEEPALIVE std::uint32_t zorbel_frame_serial() { return FrontEnd.FrameSerial(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zorbel_frame_rgba() { return FrontEnd.FrameRgba().data(); }
EMSCRIPTEN_KEEPALIVE std::int32_t zorbel_frame_width() { return FrontEnd.FrameWidth(); }
EMSCRIPTEN_KEEPALIVE std::int32_t zorbel_frame_height() { return FrontEnd.FrameHeight(); }
// The pixels changed since the page last took them (PageFrontEnd.h): their count of
// rectangles, each four numbers (left, top, right, bottom) from zorbel_changed_rects on.
static_assert(sizeof(TRect) == 4 * sizeof(std::int32_t), "the script reads a rectangle as four numbers");
EMSCRIPTEN_KEEPALIVE int zorbel_take_changed()
{
    FrontEnd.TakeChanged();
    return int(FrontEnd.Taken().Count());
}
EMSCRIPTEN_KEEPALIVE int zorbel_changed_capacity() { return int(TChangedArea::Capacity); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* zorbel_changed_rects()
{
    return &FrontEnd.Taken().begin()->Left;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t zorbel_frame_texts_serial() { return FrontEnd.TextsSerial(); }
EMSCRIPTEN_KEEPALIVE int zorbel_frame_text_count() { return int(FrontEnd.FrameTexts().size()); }
EMSCRIPTEN_KEEPALIVE std::int32_t zorbel_frame_text_x(int Index)
{
    const auto* Text = FrameText(Index);
    return Text ? Text->X : 0;
}
EMSCRIPTEN_KEEPALIVE std::int32_t zorbel_frame_text_y(int Index)
{
    const auto* Text = FrameText(Index);
    return Text ? Text->Y : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t zorbel_frame_text_id(int Index)
{
    const auto* Text = FrameText(Index);
    return Text ? Text->Id : 0;
}
// The texts seen so far (PageFrontEnd.h), each NUL-terminated.
EMSCRIPTEN_KEEPALIVE std::uint32_t zorbel_text_count() { return FrontEnd.TextCount(); }
EMSCRIPTEN_KEEPALIVE const char* zorbel_text(std::uint32_t Id)
{
    return Id < FrontEnd.TextCount() ? FrontEnd.Text(Id).data() : "";
}

} // extern "C"
