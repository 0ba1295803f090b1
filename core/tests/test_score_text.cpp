// The game's texts: the count, the rounding and layout of the elapsed time, and the result.
#include "core/ScoreText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace ZorbelCore;

struct ElapsedCase {
    std::uint32_t Ms;
    const char* Text; // with "." as the separator
};

const ElapsedCase ElapsedCases[] = {
    {0, "0.00"},          {4, "0.00"},          {5, "0.01"},           {33, "0.03"},
    {999, "1.00"},        {3456, "3.46"},       {3455, "3.46"},        {3454, "3.45"},
    {9999, "10.00"},      {15000, "15.00"},     {15001, "15.00"},      {15005, "15.01"},
    {99994, "99.99"},     {99995, "100.00"},    // two decimals, up to the fourth digit
    {123449, "123.40"},   {123450, "123.50"},   // three digits: one true decimal
    {999949, "999.90"},   {999950, "1000.00"},  {1234499, "1234.00"}, {1234500, "1235.00"},
    {9999499, "9999.00"}, {9999500, "1E4"},     // five digits before the point: exponent form
    {12345678, "1.235E4"}, {12300000, "1.23E4"}, {4294967295u, "4.295E6"},
};

std::string WithSeparator(std::string Text, const std::string& Separator)
{
    const std::size_t Point = Text.find('.');
    if (Point != std::string::npos)
        Text.replace(Point, 1, Separator);
    return Text;
}

} // namespace

TEST(CoreScoreText, ElapsedTimeIsRoundedHalfUpToTwoDecimalsAndFourDigits)
{
    for (const ElapsedCase& Case : ElapsedCases)
        EXPECT_EQ(FormatElapsed(Case.Ms, "."), Case.Text) << Case.Ms << " ms";
}

// The separator is the front end's, and may be longer than one byte (the Arabic one is two
// bytes of UTF-8).
TEST(CoreScoreText, ElapsedTimeUsesTheGivenSeparator)
{
    for (const std::string Separator : {",", "\u066B"})
        for (const ElapsedCase& Case : ElapsedCases)
            EXPECT_EQ(FormatElapsed(Case.Ms, Separator), WithSeparator(Case.Text, Separator)) << Case.Ms << " ms";
}

TEST(CoreScoreText, CountIsPlainDecimal)
{
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCount(7), "7");
    EXPECT_EQ(FormatCount(1234), "1234");
    EXPECT_EQ(FormatCount(-3), "-3");
    EXPECT_EQ(FormatCount(INT32_MIN), "-2147483648");
}

TEST(CoreScoreText, ScoreboardTextsAreTheLabelsFollowedByTheValues)
{
    EXPECT_EQ(CountText(0), "Count:0");
    EXPECT_EQ(CountText(12), "Count:12");
    EXPECT_EQ(TimeText(0, "."), "Time :0.00");
    EXPECT_EQ(TimeText(3456, ","), "Time :3,46");
    EXPECT_EQ(TimeText(15000, "."), "Time :15.00");
}

TEST(CoreScoreText, ResultIsTheCountFollowedBySlices)
{
    EXPECT_EQ(ResultText(0), "0\xE5\x88\x87\xE3\x82\x8C\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F\xEF\xBC\x81");
    EXPECT_EQ(ResultText(12), "12切れでした！");
}
