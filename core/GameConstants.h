// The fixed numbers of the game, each named once. They are constants of the design, not
// settings: the playfield is laid out for 500 by 356 pixels.
#pragma once

#include "core/Types.h"

#include <cstdint>

namespace ZorbelCore {

// The playfield as designed; the chips' bounds stay fixed to it even when the frame
// bitmap takes another size.
inline constexpr std::int32_t DesignedFieldWidth = 500;
inline constexpr std::int32_t DesignedFieldHeight = 356;
inline constexpr std::int32_t ChipRightBound = 500;
inline constexpr std::int32_t ChipBottomBound = 376;

// The bar lies in rows 160 to 199, on a board in rows 200 to 219.
inline constexpr std::int32_t BarTop = 160;
inline constexpr std::int32_t BarBottom = 200;
inline constexpr std::int32_t BoardBottom = 220;
inline constexpr std::int32_t BoardInset = 80; // the board stops this far short of either edge
inline constexpr std::int32_t StartBarLeft = 96;
inline constexpr std::int32_t StartBarLength = 300;
inline constexpr std::int32_t ShortestBar = 2;

// A cut is a stroke from the bar's top row or above to the row beneath it or lower,
// drifting sideways less than this.
inline constexpr std::int64_t MaxDrift = 10;

// The flight of a chip, in pixels and pixels per tick.
inline constexpr std::int32_t ChipHeight = BarBottom - BarTop;
inline constexpr float LaunchSpeed = -12.0f;
inline constexpr float SpeedGainPerTick = 2.5f;
inline constexpr float TerminalSpeed = 30.0f;

// The game's time: the tick's period (and the resolution asked of the timer), and the
// length of a game, which is up once more than this has passed.
inline constexpr std::uint32_t TickIntervalMs = 33;
inline constexpr std::uint32_t TickResolutionMs = 1;
inline constexpr std::uint32_t GameLengthMs = 15000;

// Colours of the playfield.
inline constexpr TColor32 BackgroundColor = Color32(200, 255, 255);
inline constexpr TColor32 BarColor = Color32(16, 200, 32, 255); // the bar and every chip
inline constexpr TColor32 BoardColor = Color32(230, 230, 200);
inline constexpr TColor32 KnifeColor = Color32(255, 255, 255);

// The scoreboard: 24-pixel characters, cells starting at row 8.
inline constexpr int ScoreFontHeight = 24;
inline constexpr std::int32_t ScoreTop = 8;
inline constexpr std::int32_t CountLeft = 8;
inline constexpr std::int32_t TimeLeft = 390;

} // namespace ZorbelCore
