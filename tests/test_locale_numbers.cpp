// The scoreboard's time is written with the user's decimal separator, as the environment's
// locale gives it (LC_NUMERIC before LANG): "3,46" under German numbers, "3.46" under C.
// In an ordinary run these tests check the separator of whatever locale is in force; the
// end-to-end check tests/e2e/locale.sh runs them again under LC_NUMERIC=de_DE.UTF-8 and names
// the separator that the frame must show in ZORBEL_EXPECT_DECIMAL_SEPARATOR.
#include "core/ScoreText.h"
#include "platform/DecimalSeparator.h"
#include "support/GameFixture.h"

#include <QRect>

#include <gtest/gtest.h>

namespace {

constexpr const char* ExpectedSeparatorVariable = "ZORBEL_EXPECT_DECIMAL_SEPARATOR";
constexpr std::uint32_t ShownElapsedMs = 3456; // rounds half up to 3.46 s
constexpr TColor32 Background = 0xFFC8FFFF;

// The time text as the scoreboard draws it, at its place in the top right corner.
constexpr std::int32_t TimeLeft = 390;
constexpr std::int32_t ScoreTop = 8;
const QRect TimeBox(386, 4, 114, 44);

QString TimeText(const QString& Separator)
{
    return QStringLiteral("Time :3") + Separator + QStringLiteral("46");
}

QString OtherSeparator(const QString& Separator)
{
    return Separator == QStringLiteral(",") ? QStringLiteral(".") : QStringLiteral(",");
}

TEST(LocaleNumbers, SeparatorIsTheOneTheLocaleNames)
{
    if (!qEnvironmentVariableIsSet(ExpectedSeparatorVariable))
        GTEST_SKIP() << ExpectedSeparatorVariable << " is not set: run by tests/e2e/locale.sh";
    EXPECT_EQ(DecimalSeparator(), qgetenv(ExpectedSeparatorVariable).toStdString());
}

TEST(LocaleNumbers, ElapsedTimeIsWrittenWithTheUsersSeparator)
{
    const std::string& Separator = DecimalSeparator();
    EXPECT_EQ(ZorbelCore::FormatElapsed(ShownElapsedMs, Separator), "3" + Separator + "46");
}

class LocaleFrame : public GameFixture {
protected:
    // The time box of a playfield background with Text drawn where the scoreboard puts it.
    QImage ReferenceTimeBox(const QString& Text)
    {
        TBitmap32 Reference;
        Reference.SetSize(Game.Buffer().Width(), Game.Buffer().Height());
        TQtTextOutput Output;
        Output.Font = Game.TextOutput().Font;
        Reference.Clear(Background);
        Output.DrawText(Reference, TimeLeft, ScoreTop, Text);
        return Reference.AsImage().copy(TimeBox);
    }
};

TEST_F(LocaleFrame, ScoreboardShowsTheTimeWithTheUsersSeparator)
{
    const QString Separator = QString::fromStdString(DecimalSeparator());
    Game.Elapsed() = ShownElapsedMs;
    Game.DrawField();
    const QImage Shown = Form.ZorbelImage->Bitmap()->AsImage().copy(TimeBox);

    const QImage Expected = ReferenceTimeBox(TimeText(Separator));
    const QImage Other = ReferenceTimeBox(TimeText(OtherSeparator(Separator)));
    ASSERT_NE(Expected, Other) << "the two separators cannot be told apart in this font";
    EXPECT_EQ(Shown, Expected) << "the frame does not show " << TimeText(Separator).toStdString();
}

} // namespace
