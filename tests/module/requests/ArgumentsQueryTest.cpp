// The "arguments" query string of a toast's launch arguments.
#include "module/Common/ToastManager.h"

#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Ostrel::ToastManager;

std::wstring launchWithArguments(const std::wstring& arguments) {
    return LR"({"sessionid":"s1","action":"open","arguments":")" + arguments + LR"("})";
}

struct QueryCase {
    const wchar_t* arguments;
    const wchar_t* name;
    const wchar_t* expected; // the caller's default is "default"
};

class ArgumentsQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ArgumentsQuery, ReadsTheValueOfTheNamedParameter) {
    const QueryCase& c = GetParam();
    std::wstring value = L"default";
    EXPECT_TRUE(ToastManager::getArgumentsFromJSON(launchWithArguments(c.arguments), c.name, value));
    EXPECT_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsQuery,
    ::testing::Values(
        QueryCase{L"clicksrc=tile&clientid=77", L"clientid", L"77"},
        QueryCase{L"clicksrc=tile&clientid=77", L"clicksrc", L"tile"},
        QueryCase{L"clicksrc=tile&clientid=77", L"cohortid", L"default"},
        // A parameter without a value keeps the default.
        QueryCase{L"clientid=", L"clientid", L"default"}, QueryCase{L"clientid", L"clientid", L"default"},
        QueryCase{L"clientid=&clientid=5", L"clientid", L"default"},
        // The value runs to the next '='; empty pieces are dropped.
        QueryCase{L"clientid=a=b", L"clientid", L"a"}, QueryCase{L"clientid==a", L"clientid", L"a"},
        QueryCase{L"&&clientid=5&&", L"clientid", L"5"},
        // The first parameter of that name wins.
        QueryCase{L"clientid=1&clientid=2", L"clientid", L"1"},
        // The name must match the parameter's whole name, in its case: a name that only
        // appears inside another parameter is not that parameter.
        QueryCase{L"clicksrc=myclientid&clientid=77", L"clientid", L"77"},
        QueryCase{L"xclientid=1&clientid=2", L"clientid", L"2"},
        QueryCase{L"xclientid=1", L"clientid", L"default"},
        QueryCase{L"clientidx=1", L"clientid", L"default"}, QueryCase{L"ClientId=1", L"clientid", L"default"},
        // Values are taken as they stand: no decoding, no trimming.
        QueryCase{L"clientid=a%20b+c", L"clientid", L"a%20b+c"},
        QueryCase{L"clientid= 5 ", L"clientid", L" 5 "}));

TEST(ArgumentsQueryFailure, LaunchArgumentsWithoutArgumentsTextFail) {
    for (const wchar_t* launch : {LR"({"sessionid":"s1"})", LR"({"arguments":5})", LR"({"arguments":{}})",
                                  L"clientid=5", L"", LR"(["arguments"])"}) {
        std::wstring value = L"default";
        EXPECT_FALSE(ToastManager::getArgumentsFromJSON(launch, L"clientid", value)) << launch;
        EXPECT_EQ(value, L"default") << launch;
    }
}

TEST(ArgumentsQueryLog, LogsTheValueFound) {
    auto& capture = tova::test::LogCapture::install();
    capture.take();
    std::wstring value = L"NA";
    ASSERT_TRUE(ToastManager::getArgumentsFromJSON(launchWithArguments(L"clientid=77"), L"clientid", value));
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ETWLogging::LOG_LEVEL_NORMAL);
    EXPECT_EQ(lines[0].text, L"Value of the clientid is 77");
    EXPECT_EQ(lines[0].function, L"Ostrel::ToastManager::getArgumentsFromJSON");

    // Nothing is logged when the parameter has no value.
    ASSERT_TRUE(ToastManager::getArgumentsFromJSON(launchWithArguments(L"clientid="), L"clientid", value));
    EXPECT_TRUE(capture.take().empty());
}

} // namespace
