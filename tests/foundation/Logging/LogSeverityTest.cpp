#include "foundation/Logging/LogSeverity.h"

#include <gtest/gtest.h>

namespace {

using namespace ETWLogging;

TEST(LogSeverity, DefaultThresholdIsInformation) {
    EXPECT_EQ(3u, DEFAULT_SEVERITY);
}

TEST(LogSeverity, SetSeverityClampsToTheSixLevels) {
    struct Case {
        unsigned given, stored;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{6, 6}, Case{7, 6}, Case{0xFFFFFFFFu, 6}})
        EXPECT_EQ(c.stored, clampSeverity(c.given)) << c.given;
}

} // namespace
