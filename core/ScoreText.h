// The texts of the game, in UTF-8: the scoreboard's count and elapsed time, and the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZorbelCore {

// The count as a signed decimal number, no leading zeros or spaces.
std::string FormatCount(std::int32_t Count);

// The elapsed time in seconds, from milliseconds: rounded half up on the exact decimal
// value to at most two decimals and at most four significant digits, written with two
// decimals ("3.46", "123.50", "1235.00"); five or more digits before the point are
// written in exponent form with four significant digits ("1.235E4"). The separator is the
// user's, which the front end reads from its platform.
std::string FormatElapsed(std::uint32_t ElapsedMs, std::string_view DecimalSeparator);

// The scoreboard's two texts as the frame shows them: "Count:7" and "Time :3.46".
std::string CountText(std::int32_t Count);
std::string TimeText(std::uint32_t ElapsedMs, std::string_view DecimalSeparator);

// The line of the result dialog: the count followed at once by "切れでした！" (slices).
std::string ResultText(std::int32_t Count);

} // namespace ZorbelCore
