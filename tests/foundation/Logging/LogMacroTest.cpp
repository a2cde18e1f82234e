// The guarded log call: source file name (or a source name given by the caller), qualified function name,
// line, and the guard itself.
#include "foundation/Logging/Log.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace Outer::Inner {

class Worker {
public:
    int method(const wchar_t* name, DWORD code) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Cannot open %ls(%lu). Returning", name, code);
        return __LINE__ - 1;
    }
    int lambdaInMethod() {
        int line = 0;
        auto inner = [&line](int value) {
            TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING, L"value %lu", static_cast<DWORD>(value));
            line = __LINE__ - 1;
        };
        inner(7);
        return line;
    }
    static int asSource(const wchar_t* source) {
        TOVA_LOG_AS(source, ETWLogging::LOG_LEVEL_ERROR, L"Failed with %lu. Returning", DWORD{87});
        return __LINE__ - 1;
    }
    static int asSourceInLambda(const wchar_t* source) {
        int line = 0;
        [&line, source]() {
            TOVA_LOG_AS(source, ETWLogging::LOG_LEVEL_NORMAL, L"Entering");
            line = __LINE__ - 1;
        }();
        return line;
    }
    template <typename T>
    void templated(T) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"templated");
    }
};

} // namespace Outer::Inner

namespace {

void inAnonymousNamespace() {
    TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"anonymous");
}

int evaluations = 0;
const wchar_t* counted() {
    ++evaluations;
    return L"counted";
}

class LogMacroTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.setSeverity(1);
        capture.take();
    }
    tova::test::LogCapture& capture = tova::test::LogCapture::install();
};

TEST_F(LogMacroTest, NamesTheSourceFileAndTheQualifiedMemberFunction) {
    int line = Outer::Inner::Worker().method(L"settings", 5);
    auto lines = capture.take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(4u, lines[0].level);
    EXPECT_EQ(L"LogMacroTest.cpp", lines[0].file);
    EXPECT_EQ(L"Outer::Inner::Worker::method", lines[0].function);
    EXPECT_EQ(line, lines[0].line);
    EXPECT_EQ(L"Cannot open settings(5). Returning", lines[0].text);
}

TEST_F(LogMacroTest, InsideALambdaNamesTheEnclosingFunction) {
    int line = Outer::Inner::Worker().lambdaInMethod();
    auto lines = capture.take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(2u, lines[0].level);
    EXPECT_EQ(L"Outer::Inner::Worker::lambdaInMethod", lines[0].function);
    EXPECT_EQ(line, lines[0].line);
    EXPECT_EQ(L"value 7", lines[0].text);
}

TEST_F(LogMacroTest, TemplateArgumentsAndAnonymousNamespacesAreLeftOut) {
    Outer::Inner::Worker().templated(1.5);
    inAnonymousNamespace();
    auto lines = capture.take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"Outer::Inner::Worker::templated", lines[0].function);
    EXPECT_EQ(L"inAnonymousNamespace", lines[1].function);
}

TEST_F(LogMacroTest, AGivenSourceReplacesTheFileNameAndTheFunctionIsStillWorkedOut) {
    using Record = std::tuple<unsigned, std::wstring, std::wstring, int, std::wstring>;
    using Worker = Outer::Inner::Worker;
    const struct {
        const wchar_t* source;
        int (*log)(const wchar_t*);
        unsigned level;
        const wchar_t* function;
        const wchar_t* text;
    } cases[] = {
        {L"CollectiveRegistrar", &Worker::asSource, 4, L"Outer::Inner::Worker::asSource",
         L"Failed with 87. Returning"},
        {L"SettingsManagerClient", &Worker::asSource, 4, L"Outer::Inner::Worker::asSource",
         L"Failed with 87. Returning"},
        {L"performance\\PerfTimer", &Worker::asSourceInLambda, 1, L"Outer::Inner::Worker::asSourceInLambda",
         L"Entering"},
        {L"", &Worker::asSource, 4, L"Outer::Inner::Worker::asSource", L"Failed with 87. Returning"},
    };
    for (const auto& c : cases) {
        const int line = c.log(c.source);
        auto lines = capture.take();
        ASSERT_EQ(1u, lines.size()) << c.source;
        EXPECT_EQ(Record(c.level, c.source, c.function, line, c.text),
                  Record(lines[0].level, lines[0].file, lines[0].function, lines[0].line, lines[0].text));
    }
}

TEST_F(LogMacroTest, ExplicitNamesAreUsedAsGiven) {
    const wchar_t* const file = L"Thread\\AsyncJob";
    const wchar_t* const function = L"Tembra::AsyncJob::_execute";
    // On one line: which line of a call spanning several __LINE__ names differs between compilers.
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, file, function, L"%ls %lld", L"job", -3LL);
    int line = __LINE__ - 1;
    auto lines = capture.take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(1u, lines[0].level);
    EXPECT_EQ(L"Thread\\AsyncJob", lines[0].file);
    EXPECT_EQ(L"Tembra::AsyncJob::_execute", lines[0].function);
    EXPECT_EQ(line, lines[0].line);
    EXPECT_EQ(L"job -3", lines[0].text);
}

TEST_F(LogMacroTest, ALevelBelowTheThresholdIsNeitherFormattedNorSent) {
    capture.setSeverity(3);
    evaluations = 0;
    TOVA_LOG(ETWLogging::LOG_LEVEL_NORMAL, L"%ls", counted());
    TOVA_LOG(ETWLogging::LOG_LEVEL_WARNING, L"%ls", counted());
    EXPECT_EQ(0, evaluations);
    EXPECT_TRUE(capture.take().empty());

    TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"%ls", counted());
    TOVA_LOG(ETWLogging::LOG_LEVEL_CRITICAL, L"%ls", counted());
    EXPECT_EQ(2, evaluations);
    EXPECT_EQ(2u, capture.take().size());
}

TEST_F(LogMacroTest, TheFormArgumentsOfTheSystemPassThrough) {
    const char* narrow = "narrow";
    const wchar_t* wide = L"wide";
    DWORD number = 4294967295u;
    long long big = -9000000000LL;
    TOVA_LOG(4, L"none");
    TOVA_LOG(4, L"%ls|%lu", wide, number);
    TOVA_LOG(4, L"%ls|%ls|%ls|%lu", wide, wide, wide, number);
    TOVA_LOG(4, L"%lu|%lu", number, number);
    TOVA_LOG(4, L"%hs|%ls", narrow, wide);
    TOVA_LOG(4, L"%s|%lld|%lld|%lld", wide, big, big, big);
    auto lines = capture.take();
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(L"none", lines[0].text);
    EXPECT_EQ(L"wide|4294967295", lines[1].text);
    EXPECT_EQ(L"wide|wide|wide|4294967295", lines[2].text);
    EXPECT_EQ(L"4294967295|4294967295", lines[3].text);
    EXPECT_EQ(L"narrow|wide", lines[4].text);
    EXPECT_EQ(L"wide|-9000000000|-9000000000|-9000000000", lines[5].text);
}

} // namespace
