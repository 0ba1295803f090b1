// The scoreboard on the playfield: the count at the top left and the elapsed time at the top
// right, compared pixel for pixel with the texts as the test draws them itself.
#include "support/GameFixture.h"
#include "support/ScoreboardReference.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ScoreRow {
    const char* Name;
    std::int32_t CutCount;
    std::uint32_t ElapsedMs;
    const char* CountText;
    const char* Seconds; // whole seconds
    const char* Hundredths;
};
void PrintTo(const ScoreRow& Row, std::ostream* Out) { *Out << Row.Name; }

const ScoreRow ScoreRows[] = {
    {"AtTheStart", 0, 0, "0", "0", "00"},
    {"InPlay", 7, 3456, "7", "3", "46"},
    {"AtTheEnd", 12, 15000, "12", "15", "00"},
    {"PastTheLimit", 31, 15001, "31", "15", "00"},
    {"RoundsUpToAWholeSecond", 1, 999, "1", "1", "00"},
};

class Scoreboard : public GameFixture, public ::testing::WithParamInterface<ScoreRow> {};

TEST_P(Scoreboard, ShowsTheCountAndTheTimeInTheTopCorners)
{
    const ScoreRow& Row = GetParam();
    Game.CutCount() = Row.CutCount;
    Game.Elapsed() = Row.ElapsedMs;
    Game.DrawField();
    const QString Time = QString::fromUtf8(Row.Seconds) + ExpectedDecimalSeparator() + QString::fromUtf8(Row.Hundredths);
    const QImage Expected = ReferenceScoreboard(500, QString::fromUtf8(Row.CountText), Time);
    EXPECT_EQ(ScoreboardOf(*Form.ZorbelImage), Expected)
        << "the display does not show Count:" << Row.CountText << " and Time :" << Time.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ScoreboardTexts, Scoreboard, ::testing::ValuesIn(ScoreRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Each text operation takes the window-text colour in force when it runs.
TEST_F(GameFixture, ScoreboardFollowsThePalettesTextColour)
{
    const QPalette Original = QGuiApplication::palette();
    for (const QColor Colour : {QColor(200, 0, 0), QColor(0, 0, 160)}) {
        SCOPED_TRACE(Colour.name().toStdString());
        QPalette Changed = Original;
        Changed.setColor(QPalette::WindowText, Colour);
        QGuiApplication::setPalette(Changed);
        Game.DrawField();
        EXPECT_EQ(ScoreboardOf(*Form.ZorbelImage), ReferenceScoreboard(500, "0", "0" + ExpectedDecimalSeparator() + "00"));
    }
    QGuiApplication::setPalette(Original);
}

} // namespace
