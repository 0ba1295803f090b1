// The user's decimal separator, as the desktop reads it from the locale for the game's clock.
// (The texts themselves are the game's, and tested with it: core/tests/test_score_text.cpp.)
#include "platform/DecimalSeparator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The separator is read once, and is a full stop where no locale is set.
TEST(DecimalSeparator, IsReadOnceAndNeverEmpty)
{
    const std::string& First = DecimalSeparator();
    EXPECT_FALSE(First.empty());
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
        EXPECT_EQ(First, ".");
    }
}
