// The logger's creation from a builder and its dispatch to extended and plain back ends.
#include "foundation/Logging/LogManager.h"
#include "foundation/Logging/CLogger.h"
#include "foundation/Logging/CTembraLogHandler.h"
#include "foundation/Logging/LogBuilder.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>

namespace {

using ETWLogging::LogManager;
using tova::test::LogRecord;
using tova::test::RecordingLogBackEnd;
using tova::test::RecordingLogState;
using tova::test::RecordingPlainLogBackEnd;

// A builder whose two operations can each fail, hand out an extended or a plain back end, and are counted.
class TestBuilder : public ETWLogging::CLogBuilderIf_ex {
public:
    explicit TestBuilder(std::shared_ptr<RecordingLogState> state) : state(std::move(state)) {}

    bool Build(const wchar_t* group, HMODULE module, const wchar_t* host, int override,
               std::unique_ptr<ETWLogging::CLoggingIf>& out, Tembra::CRegKey*) override {
        ++buildCalls;
        seen = {L"<Build>", text(group), module, text(host), override};
        return buildSucceeds && make(out);
    }
    bool BuildEx(const wchar_t* application, const wchar_t* group, HMODULE module, const wchar_t* host,
                 int override, std::unique_ptr<ETWLogging::CLoggingIf>& out, Tembra::CRegKey*) override {
        ++buildExCalls;
        seen = {text(application), text(group), module, text(host), override};
        return buildExSucceeds && make(out);
    }

    struct Identity {
        std::wstring application, group;
        HMODULE module;
        std::wstring host;
        int override;
    };
    std::shared_ptr<RecordingLogState> state;
    bool buildSucceeds = true;
    bool buildExSucceeds = true;
    bool extended = true;
    int buildCalls = 0;
    int buildExCalls = 0;
    Identity seen{};

private:
    static std::wstring text(const wchar_t* value) { return value != nullptr ? value : L"<null>"; }
    bool make(std::unique_ptr<ETWLogging::CLoggingIf>& out) {
        if (extended)
            out = std::make_unique<RecordingLogBackEnd>(state);
        else
            out = std::make_unique<RecordingPlainLogBackEnd>(state);
        return true;
    }
};

// A plain (non-extended) builder.
class PlainBuilder : public ETWLogging::CLogBuilderIf {
public:
    explicit PlainBuilder(std::shared_ptr<RecordingLogState> state) : state(std::move(state)) {}
    bool Build(const wchar_t*, HMODULE, const wchar_t*, int, std::unique_ptr<ETWLogging::CLoggingIf>& out,
               Tembra::CRegKey*) override {
        ++buildCalls;
        out = std::make_unique<RecordingLogBackEnd>(state);
        return true;
    }
    std::shared_ptr<RecordingLogState> state;
    int buildCalls = 0;
};

DWORD callLog(LogManager& manager, unsigned level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    DWORD result = manager.log(level, L"file.cpp", L"ns::C::f", 42, format, args);
    va_end(args);
    return result;
}

DWORD callLogV(LogManager& manager, unsigned level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    DWORD result = manager.logV(level, L"file.cpp", L"ns::C::f", 42, format, args);
    va_end(args);
    return result;
}

class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tova::test::LogCapture::install(); // the process-wide logger stays out of the way of these tests
        builder = std::make_shared<TestBuilder>(state);
        ETWLogging::setLogBuilder(builder);
    }
    void TearDown() override {
        ETWLogging::setLogBuilder(nullptr);
        // A test logger unregisters the bridge handler when it goes; the process-wide logger keeps using it.
        Tembra::CLogger::RegisterHandler(&ETWLogging::CTembraLogHandler::instance());
    }

    std::unique_ptr<LogManager> makeLogger() {
        auto manager = std::make_unique<LogManager>();
        manager->initialize(L"App", L"Group", nullptr, L"Host", 0);
        return manager;
    }

    std::shared_ptr<RecordingLogState> state = std::make_shared<RecordingLogState>();
    std::shared_ptr<TestBuilder> builder;
};

TEST_F(LogManagerTest, WithoutBackEndEveryCallFailsWith1627) {
    builder->buildSucceeds = false;
    builder->buildExSucceeds = false;
    auto manager = makeLogger();

    EXPECT_EQ(nullptr, manager->backEnd());
    EXPECT_EQ(1627u, callLog(*manager, 4, L"text"));
    EXPECT_EQ(1627u, callLogV(*manager, 4, L"text"));
    EXPECT_EQ(1627u, manager->logText(L"f", L"g", 1, 4, L"text"));
    for (unsigned level = 1; level <= 6; ++level)
        EXPECT_FALSE(manager->isLevelEnabled(level));
    EXPECT_EQ(1, builder->buildExCalls);
    EXPECT_EQ(1, builder->buildCalls); // Build is the fallback of a failed BuildEx
}

TEST_F(LogManagerTest, ExtendedBuilderGetsTheWholeIdentity) {
    auto manager = makeLogger();
    EXPECT_NE(nullptr, manager->backEnd());
    EXPECT_EQ(1, builder->buildExCalls);
    EXPECT_EQ(0, builder->buildCalls);
    EXPECT_EQ(L"App", builder->seen.application);
    EXPECT_EQ(L"Group", builder->seen.group);
    EXPECT_EQ(L"Host", builder->seen.host);
    EXPECT_EQ(0, builder->seen.override);
}

TEST_F(LogManagerTest, FailedBuildExFallsBackToBuildWithoutApplication) {
    builder->buildExSucceeds = false;
    auto manager = makeLogger();
    EXPECT_NE(nullptr, manager->backEnd());
    EXPECT_EQ(1, builder->buildCalls);
    EXPECT_EQ(L"<Build>", builder->seen.application);
    EXPECT_EQ(L"Group", builder->seen.group);
}

TEST_F(LogManagerTest, PlainBuilderIsAskedThroughBuild) {
    auto plain = std::make_shared<PlainBuilder>(state);
    ETWLogging::setLogBuilder(plain);
    auto manager = makeLogger();
    EXPECT_NE(nullptr, manager->backEnd());
    EXPECT_EQ(1, plain->buildCalls);
}

TEST_F(LogManagerTest, ASecondInitializeReplacesAndDestroysTheBackEnd) {
    auto manager = makeLogger();
    ETWLogging::CLoggingIf* first = manager->backEnd();
    manager->initialize(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_NE(first, manager->backEnd());
    EXPECT_EQ(1, state->destroyed);

    // A failed build keeps the back end there is.
    ETWLogging::CLoggingIf* second = manager->backEnd();
    builder->buildSucceeds = false;
    builder->buildExSucceeds = false;
    manager->initialize(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(second, manager->backEnd());
    EXPECT_EQ(1, state->destroyed);
}

TEST_F(LogManagerTest, ExtendedBackEndFormatsThroughLogVExWhenTheLevelPasses) {
    auto manager = makeLogger();
    EXPECT_EQ(0u, callLog(*manager, 4, L"%ls(%lu)", L"MODULE_STATUS_TIMEOUT", 0x8000000Du));
    EXPECT_EQ(0u, callLog(*manager, 1, L"dropped")); // below the threshold of 3: not sent, still 0

    auto lines = state->take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"LogVEx", lines[0].operation);
    EXPECT_EQ(4u, lines[0].level);
    EXPECT_EQ(L"file.cpp", lines[0].file);
    EXPECT_EQ(L"ns::C::f", lines[0].function);
    EXPECT_EQ(42, lines[0].line);
    EXPECT_EQ(L"MODULE_STATUS_TIMEOUT(2147483661)", lines[0].text);
}

TEST_F(LogManagerTest, TextsGoToLogTextExOnExtendedAndLogTextOnPlainBackEnds) {
    struct Case {
        bool extended;
        const wchar_t* operation;
    };
    for (Case c : {Case{true, L"LogTextEx"}, Case{false, L"LogText"}}) {
        builder->extended = c.extended;
        auto manager = makeLogger();
        EXPECT_EQ(0u, callLogV(*manager, 4, L"v=%lu", 7u));
        EXPECT_EQ(0u, manager->logText(L"t.cpp", L"ns::g", 9, 5, L"plain text"));
        // The plain back end gets formatted texts from log too.
        EXPECT_EQ(0u, callLog(*manager, 2, L"%hs", "narrow"));

        auto lines = state->take();
        ASSERT_EQ(c.extended ? 2u : 3u, lines.size()) << c.operation;
        EXPECT_EQ(c.operation, lines[0].operation);
        EXPECT_EQ(4u, lines[0].level);
        EXPECT_EQ(L"v=7", lines[0].text);
        EXPECT_EQ(c.operation, lines[1].operation);
        EXPECT_EQ(5u, lines[1].level);
        EXPECT_EQ(L"t.cpp", lines[1].file);
        EXPECT_EQ(L"ns::g", lines[1].function);
        EXPECT_EQ(9, lines[1].line);
        EXPECT_EQ(L"plain text", lines[1].text);
        if (!c.extended) {
            // log on a plain back end does not look at the level itself: the back end decides.
            EXPECT_EQ(L"LogText", lines[2].operation);
            EXPECT_EQ(2u, lines[2].level);
            EXPECT_EQ(L"narrow", lines[2].text);
        }
    }
}

TEST_F(LogManagerTest, LogVCutsTextsLongerThan4160CharactersTo2080) {
    builder->extended = false;
    auto manager = makeLogger();
    struct Case {
        size_t length, sent;
    };
    for (Case c :
         {Case{2080, 2080}, Case{2081, 2081}, Case{4160, 4160}, Case{4161, 2080}, Case{10000, 2080}}) {
        std::wstring text(c.length, L'x');
        text[0] = L'<';
        EXPECT_EQ(0u, callLog(*manager, 4, L"%ls", text.c_str()));
        auto lines = state->take();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(text.substr(0, c.sent), lines[0].text) << c.length;
    }
}

TEST_F(LogManagerTest, EnsureStartedRunsBeforeEveryCallAndItsFailureIsReturned) {
    auto manager = makeLogger();
    state->ensureStartedResult = 1234;
    EXPECT_EQ(1234u, callLog(*manager, 4, L"a"));
    EXPECT_EQ(1234u, callLogV(*manager, 4, L"b"));
    EXPECT_EQ(1234u, manager->logText(L"f", L"g", 1, 4, L"c"));
    EXPECT_TRUE(state->take().empty());
    EXPECT_EQ(3, state->ensureStartedCalls);

    state->ensureStartedResult = 0;
    EXPECT_EQ(0u, callLog(*manager, 4, L"d"));
    EXPECT_EQ(1u, state->take().size());
    EXPECT_NE(nullptr, manager->backEnd()); // the back end stays
}

TEST_F(LogManagerTest, IsLevelEnabledAsksTheBackEnd) {
    auto manager = makeLogger();
    state->severity = 3;
    EXPECT_FALSE(manager->isLevelEnabled(2));
    EXPECT_TRUE(manager->isLevelEnabled(3));
    EXPECT_TRUE(manager->isLevelEnabled(4));
}

} // namespace
