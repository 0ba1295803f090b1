// A main window on the fake time services, with helpers to start a game, fire ticks and
// count the frames that reach the display.
#pragma once

#include "support/FakeTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <gtest/gtest.h>

class GameFixture : public ::testing::Test {
protected:
    GameFixture()
    {
        TBitmap32& Display = *Form.ZorbelImage->Bitmap();
        Display.OnChange = [this, Shown = Display.OnChange](TObject* Sender) {
            ++FramesShown;
            if (Shown)
                Shown(Sender);
        };
    }

    // A start through START!, on the fake clock's current reading.
    void Start() { Form.Button1Click(nullptr); }
    // One tick of the game's timer, with the clock moved on by Ms first.
    void Tick(std::uint32_t Ms = 33)
    {
        Fake.Advance(Ms);
        ASSERT_EQ(Fake.FireAll(), 1u) << "the game's timer is not armed";
    }

    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake{Fake};
    TZorbelForm Form;
    TZorbelFormTestAccess Game{Form};
    int FramesShown = 0;
};
