// The scoreboard's texts: the count and the rounding and layout of the elapsed time.
#include "ScoreText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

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

} // namespace

TEST(ScoreText, ElapsedTimeIsRoundedHalfUpToTwoDecimalsAndFourDigits)
{
    for (const ElapsedCase& Case : ElapsedCases)
        EXPECT_EQ(FormatElapsed(Case.Ms, QStringLiteral(".")).toStdString(), Case.Text) << Case.Ms << " ms";
}

TEST(ScoreText, ElapsedTimeUsesTheGivenSeparator)
{
    for (const ElapsedCase& Case : ElapsedCases) {
        const std::string Expected = QString::fromLatin1(Case.Text).replace(QLatin1Char('.'), QLatin1Char(',')).toStdString();
        EXPECT_EQ(FormatElapsed(Case.Ms, QStringLiteral(",")).toStdString(), Expected) << Case.Ms << " ms";
    }
}

TEST(ScoreText, CountIsPlainDecimal)
{
    EXPECT_EQ(FormatCount(0).toStdString(), "0");
    EXPECT_EQ(FormatCount(7).toStdString(), "7");
    EXPECT_EQ(FormatCount(1234).toStdString(), "1234");
    EXPECT_EQ(FormatCount(-3).toStdString(), "-3");
    EXPECT_EQ(FormatCount(INT32_MIN).toStdString(), "-2147483648");
}

// The separator is read once, and is a full stop where no locale is set.
TEST(ScoreText, DecimalSeparatorIsReadOnceAndNeverEmpty)
{
    const QString& First = DecimalSeparator();
    EXPECT_FALSE(First.isEmpty());
    EXPECT_EQ(&First, &DecimalSeparator());
    std::string Numeric;
    for (const char* Name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* Value = std::getenv(Name);
        if (Value != nullptr && *Value != '\0') {
            Numeric = Value;
            break;
        }
    }
    if (Numeric.empty() || Numeric == "C" || Numeric == "POSIX" || Numeric.rfind("C.", 0) == 0) {
        EXPECT_EQ(First.toStdString(), ".");
    }
}
