// The process-wide logger as the system builds it: on a machine without "Logging Mechanism" the default
// builder makes the ETW back end, which passes levels from the threshold 3 up.
#include "foundation/Logging/CDefaultLogBuilder.h"
#include "foundation/Logging/CETWLogging.h"
#include "foundation/Logging/CLogging.h"
#include "foundation/Logging/Log.h"
#include "foundation/Logging/LogBuilder.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;
DWORD counted() {
    ++evaluations;
    return 1;
}

TEST(DefaultLogger, TheSystemsLoggerLogsThroughTheETWBackEnd) {
    ETWLogging::LogManager* manager = ETWLogging::LogManager::getInstance();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(manager, ETWLogging::getLogManager());
    EXPECT_EQ(manager, ETWLogging::LogManager::getInstance()); // created once
    EXPECT_NE(nullptr, dynamic_cast<ETWLogging::CETWLogging*>(manager->backEnd()));
    EXPECT_NE(nullptr, dynamic_cast<ETWLogging::CDefaultLogBuilder*>(ETWLogging::getLogBuilder().get()));

    for (unsigned level = 1; level <= 6; ++level)
        EXPECT_EQ(level >= 3, ETWLogging::isLevelEnabled(level)) << level;
    EXPECT_EQ(0u, ETWLogging::log(4, L"a.cpp", L"f", 1, L"%lu", 5u));
    EXPECT_EQ(0u, manager->logText(L"a.cpp", L"f", 1, 4, L"text"));

    TOVA_LOG(ETWLogging::LOG_LEVEL_NORMAL, L"%lu", counted());
    EXPECT_EQ(0, evaluations);
    TOVA_LOG(ETWLogging::LOG_LEVEL_CRITICAL, L"%lu", counted());
    EXPECT_EQ(1, evaluations);
}

TEST(DefaultLogger, TheDefaultBuilderMakesTheETWBackEndUnlessTheFileLogIsForced) {
    ETWLogging::CDefaultLogBuilder builder;
    std::unique_ptr<ETWLogging::CLoggingIf> etw;
    EXPECT_TRUE(builder.BuildEx(nullptr, L"_no_group", nullptr, L"_no_host", 0, etw, nullptr));
    EXPECT_NE(nullptr, dynamic_cast<ETWLogging::CETWLogging*>(etw.get()));

    std::unique_ptr<ETWLogging::CLoggingIf> file;
    EXPECT_TRUE(builder.BuildEx(nullptr, L"_no_group", nullptr, L"_no_host", 1, file, nullptr));
    EXPECT_NE(nullptr, dynamic_cast<ETWLogging::CLogging*>(file.get()));

    // A group given but empty: no back end of either kind.
    for (int override : {0, 1}) {
        std::unique_ptr<ETWLogging::CLoggingIf> out;
        EXPECT_FALSE(builder.BuildEx(nullptr, L"", nullptr, L"_no_host", override, out, nullptr)) << override;
        EXPECT_EQ(nullptr, out);
    }
}

} // namespace
