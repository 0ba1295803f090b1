#include "core/ScoreText.h"

#include <algorithm>

namespace ZorbelCore {

namespace {

constexpr int SignificantDigits = 4;
constexpr int MaxDecimals = 2;
constexpr std::string_view ResultSuffix = "切れでした！";
constexpr std::string_view CountLabel = "Count:";
constexpr std::string_view TimeLabel = "Time :";

int DecimalDigits(std::uint64_t Value)
{
    int Digits = 1;
    while (Value >= 10) {
        Value /= 10;
        ++Digits;
    }
    return Digits;
}

std::uint64_t PowerOfTen(int Exponent)
{
    std::uint64_t Result = 1;
    while (Exponent-- > 0)
        Result *= 10;
    return Result;
}

// Four significant digits of a whole number of seconds of five or more digits, in the
// shortest exponent form: trailing zeros of the mantissa are dropped, and so is the
// separator when nothing follows it.
std::string ExponentForm(std::uint64_t Seconds, std::string_view Separator)
{
    const int Exponent = DecimalDigits(Seconds) - 1;
    std::string Mantissa = std::to_string(Seconds / PowerOfTen(Exponent + 1 - SignificantDigits));
    while (Mantissa.size() > 1 && Mantissa.back() == '0')
        Mantissa.pop_back();
    std::string Text = Mantissa.substr(0, 1);
    if (Mantissa.size() > 1)
        Text.append(Separator).append(Mantissa, 1);
    return Text + 'E' + std::to_string(Exponent);
}

} // namespace

std::string FormatCount(std::int32_t Count)
{
    return std::to_string(Count);
}

std::string FormatElapsed(std::uint32_t ElapsedMs, std::string_view DecimalSeparator)
{
    // Work in whole milliseconds: the value is exact, and so is every rounding step.
    const std::uint64_t Millis = ElapsedMs;
    const int IntegerDigits = DecimalDigits(Millis / 1000);
    const int Decimals = std::min(MaxDecimals, SignificantDigits - IntegerDigits);
    const std::uint64_t Unit = PowerOfTen(3 - Decimals); // in ms, for Decimals down to -3
    const std::uint64_t Rounded = (Millis + Unit / 2) / Unit * Unit;

    const std::uint64_t Seconds = Rounded / 1000;
    if (DecimalDigits(Seconds) > SignificantDigits)
        return ExponentForm(Seconds, DecimalSeparator);
    const std::uint64_t Hundredths = Rounded % 1000 / 10;
    std::string Text = std::to_string(Seconds);
    Text.append(DecimalSeparator);
    if (Hundredths < 10)
        Text += '0';
    return Text + std::to_string(Hundredths);
}

std::string CountText(std::int32_t Count)
{
    return std::string(CountLabel) + FormatCount(Count);
}

std::string TimeText(std::uint32_t ElapsedMs, std::string_view DecimalSeparator)
{
    return std::string(TimeLabel) + FormatElapsed(ElapsedMs, DecimalSeparator);
}

std::string ResultText(std::int32_t Count)
{
    return FormatCount(Count).append(ResultSuffix);
}

} // namespace ZorbelCore
