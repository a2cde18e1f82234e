// The process-wide logger as the system builds it. The back ends are not part of this build yet, so the
// default builder makes none: the logger exists, has no back end, and every call fails with 1627.
#include "foundation/Logging/CDefaultLogBuilder.h"
#include "foundation/Logging/Log.h"
#include "foundation/Logging/LogBuilder.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;
DWORD counted() {
    ++evaluations;
    return 1;
}

TEST(DefaultLogger, WithoutBackEndLogCallsReturn1627AndGuardedCallsAreSkipped) {
    ETWLogging::LogManager* manager = ETWLogging::LogManager::getInstance();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(manager, ETWLogging::getLogManager());
    EXPECT_EQ(manager, ETWLogging::LogManager::getInstance()); // created once
    EXPECT_EQ(nullptr, manager->backEnd());
    EXPECT_NE(nullptr, dynamic_cast<ETWLogging::CDefaultLogBuilder*>(ETWLogging::getLogBuilder().get()));

    for (unsigned level = 1; level <= 6; ++level)
        EXPECT_FALSE(ETWLogging::isLevelEnabled(level)) << level;
    EXPECT_EQ(1627u, ETWLogging::log(4, L"a.cpp", L"f", 1, L"%lu", 5u));
    EXPECT_EQ(1627u, manager->logText(L"a.cpp", L"f", 1, 4, L"text"));

    TOVA_LOG(ETWLogging::LOG_LEVEL_CRITICAL, L"%lu", counted());
    EXPECT_EQ(0, evaluations);
}

TEST(DefaultLogger, TheDefaultBuilderMakesNoBackEndYet) {
    ETWLogging::CDefaultLogBuilder builder;
    for (int override : {0, 1}) {
        std::unique_ptr<ETWLogging::CLoggingIf> out;
        EXPECT_FALSE(builder.BuildEx(nullptr, L"_no_group", nullptr, L"_no_host", override, out, nullptr));
        EXPECT_EQ(nullptr, out);
    }
}

} // namespace
