// The scoreboard's time is written with the user's decimal separator, as the environment's
// locale gives it (LC_NUMERIC before LANG): "3,46" under German numbers, "3.46" under C.
// The tests run under LC_NUMERIC=C in an ordinary run (tests/main.cpp); the end-to-end check
// tests/e2e/locale.sh runs them again under LC_NUMERIC=de_DE.UTF-8 and names the separator
// that the frame must show in ZORBEL_EXPECT_DECIMAL_SEPARATOR.
#include "core/ScoreText.h"
#include "platform/DecimalSeparator.h"
#include "support/GameFixture.h"
#include "support/ScoreboardReference.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

constexpr const char* ExpectedSeparatorVariable = "ZORBEL_EXPECT_DECIMAL_SEPARATOR";
constexpr std::uint32_t ShownElapsedMs = 3456; // rounds half up to 3.46 s

// The separator of the numbers that the environment names now, asked of the C library.
std::string SeparatorTheEnvironmentNames()
{
    locale_t Numbers = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (Numbers == locale_t(nullptr))
        return "(no such locale)";
    const std::string Separator = nl_langinfo_l(RADIXCHAR, Numbers);
    freelocale(Numbers);
    return Separator;
}

TEST(LocaleNumbers, SeparatorIsTheOneTheLocaleNames)
{
    if (!qEnvironmentVariableIsSet(ExpectedSeparatorVariable))
        GTEST_SKIP() << ExpectedSeparatorVariable << " is not set: run by tests/e2e/locale.sh";
    EXPECT_EQ(DecimalSeparator(), qgetenv(ExpectedSeparatorVariable).toStdString());
}

// The user's setting is read once: a change of the environment afterwards changes nothing.
TEST(LocaleNumbers, SeparatorIsReadOnce)
{
    if (!qEnvironmentVariableIsSet(ExpectedSeparatorVariable))
        GTEST_SKIP() << ExpectedSeparatorVariable << " is not set: run by tests/e2e/locale.sh";
    const std::string First = DecimalSeparator();
    const char* const Other = First == "," ? "C" : "de_DE.UTF-8";
    ::setenv("LC_ALL", Other, 1);
    ASSERT_NE(SeparatorTheEnvironmentNames(), First) << "LC_ALL=" << Other << " names the same separator";
    EXPECT_EQ(DecimalSeparator(), First);
    ::unsetenv("LC_ALL");
}

TEST(LocaleNumbers, ElapsedTimeIsWrittenWithTheUsersSeparator)
{
    EXPECT_EQ(ZorbelCore::FormatElapsed(ShownElapsedMs, DecimalSeparator()),
              "3" + ExpectedDecimalSeparator().toStdString() + "46");
}

using LocaleFrame = GameFixture;

TEST_F(LocaleFrame, ScoreboardShowsTheTimeWithTheUsersSeparator)
{
    Game.Elapsed() = ShownElapsedMs;
    Game.DrawField();
    const QString Time = QStringLiteral("3") + ExpectedDecimalSeparator() + QStringLiteral("46");
    const QString Other = QStringLiteral("3") + (ExpectedDecimalSeparator() == "," ? "." : ",") + QStringLiteral("46");
    ASSERT_NE(ReferenceScoreboard(500, "0", Time), ReferenceScoreboard(500, "0", Other))
        << "the two separators cannot be told apart in this font";
    EXPECT_EQ(ScoreboardOf(*Form.ZorbelImage), ReferenceScoreboard(500, "0", Time))
        << "the frame does not show Time :" << Time.toStdString();
}

} // namespace
