// A game on the recording front end, created at the designed size with "." as the separator.
#pragma once

#include "support/RecordingFrontEnd.h"
#include "support/ZorbelGameAccess.h"

#include <gtest/gtest.h>

namespace ZorbelCore {

class CoreGameFixture : public ::testing::Test {
protected:
    CoreGameFixture() { Game.Create(500, 356, "."); }

    // A start at the clock reading Now (the clock does not move by itself).
    void Start() { Game.Start(Now); }
    // One tick, with the clock moved on by Ms first.
    void Tick(std::uint32_t Ms = 33)
    {
        Now += Ms;
        Game.Tick(Now);
    }
    int FramesShown() const { return Display.FramesShown; }

    std::uint32_t Now = 0;
    TRecordingTextOutput Text;
    TRecordingDisplay Display{Text};
    TCountingTicker Ticker;
    TZorbelGame Game{Text, Display, Ticker};
    TZorbelGameTestAccess Access{Game};
};

} // namespace ZorbelCore
