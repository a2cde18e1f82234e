// The fixed-level operations that both back ends share.
#include "logging/RecordingLogBackEnd.h"

#include <gtest/gtest.h>

namespace {

using tova::test::RecordingLogState;
using tova::test::RecordingPlainLogBackEnd;

TEST(CLoggingIf, FixedLevelOperationsHandTheFormattedTextToLogTextWithTheirLevel) {
    auto state = std::make_shared<RecordingLogState>();
    RecordingPlainLogBackEnd backEnd(state);
    ETWLogging::CLoggingIf& logging = backEnd;

    logging.LogNormal(L"a.cpp", L"ns::f", 1, L"%ls=%lu", L"n", 1u);
    logging.LogError(L"a.cpp", L"ns::f", 2, L"%ls=%lu", L"e", 4u);
    logging.LogWarning(L"a.cpp", L"ns::f", 3, L"%ls=%lu", L"w", 2u);
    logging.LogCritical(L"a.cpp", L"ns::f", 4, L"%ls=%lu", L"c", 5u);
    logging.LogInformation(L"a.cpp", L"ns::f", 5, L"%hs=%lu", "i", 3u);

    auto lines = state->take();
    ASSERT_EQ(5u, lines.size());
    const std::pair<unsigned, const wchar_t*> expected[] = {
        {1, L"n=1"}, {4, L"e=4"}, {2, L"w=2"}, {5, L"c=5"}, {3, L"i=3"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(expected[i].first, lines[i].level);
        EXPECT_EQ(expected[i].second, lines[i].text);
        EXPECT_EQ(L"LogText", lines[i].operation);
        EXPECT_EQ(L"a.cpp", lines[i].file);
        EXPECT_EQ(L"ns::f", lines[i].function);
        EXPECT_EQ(static_cast<int>(i + 1), lines[i].line);
    }
}

TEST(CLoggingIf, FixedLevelOperationsCutTheTextTo4159Characters) {
    auto state = std::make_shared<RecordingLogState>();
    RecordingPlainLogBackEnd backEnd(state);
    std::wstring fits(4159, L'a');
    std::wstring tooLong(5000, L'b');

    backEnd.LogError(L"a.cpp", L"f", 1, L"%ls", fits.c_str());
    backEnd.LogError(L"a.cpp", L"f", 1, L"%ls", tooLong.c_str());

    auto lines = state->take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(fits, lines[0].text);
    EXPECT_EQ(std::wstring(4159, L'b'), lines[1].text);
}

} // namespace
