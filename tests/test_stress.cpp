// The real timer ticking every millisecond on its own thread while the user-interface
// thread floods the game with strokes, restarts and stops. Run under ThreadSanitizer by
// the test command; here it checks that the game's invariants hold throughout.
#include "support/ZorbelFormAccess.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>

namespace {

class GameStress : public ::testing::Test {
protected:
    // A coordinate near the bar most of the time, anywhere in int32 now and then.
    std::int32_t Coordinate(std::int32_t Near)
    {
        switch (Random() % 8) {
        case 0:
            return std::numeric_limits<std::int32_t>::min() + std::int32_t(Random() % 3);
        case 1:
            return std::numeric_limits<std::int32_t>::max() - std::int32_t(Random() % 3);
        case 2:
            return std::int32_t(Random());
        default:
            return Near + std::int32_t(Random() % 200) - 100;
        }
    }

    void CheckInvariants()
    {
        const auto Hold = Game.Hold();
        ASSERT_GE(Game.BarLength(), 2);
        ASSERT_GE(Game.BarLeft(), 96);
        for (const TZorbelChip& Chip : Game.Chips()) {
            ASSERT_GE(Chip.Pos().X, -Chip.Width());
            ASSERT_LE(Chip.Pos().X, 500);
            ASSERT_LE(Chip.Pos().Y, 376);
            ASSERT_GE(Chip.Width(), 0);
        }
    }

    std::mt19937 Random{20261215};
    TZorbelForm Form;
    TZorbelFormTestAccess Game{Form};
};

} // namespace

TEST_F(GameStress, StrokesRestartsAndStopsAgainstAOneMillisecondTick)
{
    Form.MMTimer1->SetInterval(1);
    Form.show();
    Form.Button1Click(nullptr);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int Operations = 0;
    while (std::chrono::steady_clock::now() < Deadline || Operations < 2000) {
        const unsigned Action = Random() % 100;
        if (Action < 90) {
            Game.Stroke({Coordinate(250), Coordinate(100)}, {Coordinate(250), Coordinate(250)});
        } else if (Action < 95) {
            Form.Button1Click(nullptr); // a restart, or a start after a stop
        } else if (Action < 98) {
            Form.MMTimer1->SetEnabled(false);
        } else {
            Form.ZorbelImageMouseMove(nullptr, Qt::NoModifier, Coordinate(250), Coordinate(200));
        }
        if (++Operations % 64 == 0) {
            QCoreApplication::processEvents(); // lets the playfield repaint under the ticks
            CheckInvariants();
            if (HasFatalFailure())
                return;
        }
    }
    CheckInvariants();
    Form.MMTimer1->SetEnabled(false);
}

// Closing while the tick runs: the window's destruction stops the timer first, and no
// tick runs against what is freed (AddressSanitizer would report it).
TEST(GameStressClose, DestroyingTheWindowWhileTicking)
{
    for (int Round = 0; Round < 20; ++Round) {
        auto Form = std::make_unique<TZorbelForm>();
        Form->MMTimer1->SetInterval(1);
        Form->Button1Click(nullptr);
        TZorbelFormTestAccess Game(*Form);
        for (int Stroke = 0; Stroke < 50; ++Stroke)
            Game.Stroke({250 + Stroke, 100}, {250 + Stroke, 250});
        // Destroy only once the tick is known to be running.
        for (bool Ticked = false; !Ticked; std::this_thread::sleep_for(std::chrono::microseconds(200))) {
            const auto Hold = Game.Hold();
            Ticked = Game.Elapsed() > 0;
        }
        Form.reset();
    }
}
