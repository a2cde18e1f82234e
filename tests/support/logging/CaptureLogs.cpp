// The whole program logs into the recording back end, installed before the first test runs (the logger
// of a process is made once, by its first log call).
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

namespace {

class CaptureLogs : public ::testing::Environment {
public:
    void SetUp() override { tova::test::LogCapture::install(); }
};

[[maybe_unused]] ::testing::Environment* const captureLogs =
    ::testing::AddGlobalTestEnvironment(new CaptureLogs);

} // namespace
