// Registration of the core library's logging handler and where each message goes.
#include "foundation/Logging/CLogger.h"

#include "wincompat/testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Tembra::CLogger;

struct Message {
    int type;
    std::wstring file, function;
    int line;
    std::wstring text;
};

class RecordingHandler : public Tembra::ILoggingHandler {
public:
    void Log(int type, const wchar_t* file, const wchar_t* function, int line, const wchar_t* text) override {
        messages.push_back({type, file, function, line, text});
    }
    std::vector<Message> messages;
};

std::wstring number(const Tembra::ILoggingHandler* handler) {
    wchar_t text[16];
    swprintf_s(text, L"0x%08X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handler)));
    return text;
}

// Every test starts with no handler registered (the process may run all of them).
class CLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        unregisterAll();
        wincompat::testing::takeDebugOutput();
    }
    void TearDown() override { unregisterAll(); }

    void unregisterAll() {
        if (registered(&a)) {
            CLogger::UnregisterHandler(&a);
        } else if (registered(&b)) {
            CLogger::UnregisterHandler(&b);
        } else {
            // None or the default handler: a registration replaces it and its removal leaves none.
            CLogger::RegisterHandler(&a);
            CLogger::UnregisterHandler(&a);
        }
        a.messages.clear();
        b.messages.clear();
    }
    // Whether a probe message reaches the handler (and no other).
    bool registered(RecordingHandler* handler) {
        size_t before = handler->messages.size();
        CLogger::Log(0, L"probe.cpp", L"probe", 1, L"probe");
        bool reached = handler->messages.size() > before;
        if (reached)
            handler->messages.pop_back();
        return reached;
    }

    RecordingHandler a, b;
};

TEST_F(CLoggerTest, LogFormatsTheMessageForTheRegisteredHandler) {
    ASSERT_EQ(0u, CLogger::RegisterHandler(&a));
    EXPECT_EQ(0u, CLogger::Log(2, L"Reg.cpp", L"Tembra::CRegKey::Open", 77, L"%ls failed: %lu", L"Open", 5u));
    ASSERT_EQ(1u, a.messages.size());
    EXPECT_EQ(2, a.messages[0].type);
    EXPECT_EQ(L"Reg.cpp", a.messages[0].file);
    EXPECT_EQ(L"Tembra::CRegKey::Open", a.messages[0].function);
    EXPECT_EQ(77, a.messages[0].line);
    EXPECT_EQ(L"Open failed: 5", a.messages[0].text);
}

TEST_F(CLoggerTest, RegisteringReplacesNothingButTheDefaultHandler) {
    // With no handler, a message goes to the default handler, which is registered by it.
    CLogger::Log(1, L"x.cpp", L"f", 1, L"to the default");
    EXPECT_EQ(1u, wincompat::testing::takeDebugOutput().size());

    EXPECT_EQ(0u, CLogger::RegisterHandler(&a)); // replaces the default handler
    EXPECT_EQ(0u, CLogger::RegisterHandler(&a)); // the same handler again
    EXPECT_EQ(5023u, CLogger::RegisterHandler(&b));

    ASSERT_EQ(1u, a.messages.size());
    EXPECT_EQ(2, a.messages[0].type);
    EXPECT_EQ(L"Tembra::CLogger::RegisterHandler", a.messages[0].function);
    EXPECT_EQ(CLogger::GetErrorText(5023) + L": Registered Logging Handler " + number(&a) +
                  L" cannot be replaced with " + number(&b),
              a.messages[0].text);
    EXPECT_TRUE(b.messages.empty());
    EXPECT_TRUE(registered(&a)); // the first handler stays
    EXPECT_TRUE(wincompat::testing::takeDebugOutput().empty());
}

TEST_F(CLoggerTest, NullHandlersAreRefusedWith87) {
    ASSERT_EQ(0u, CLogger::RegisterHandler(&a));
    EXPECT_EQ(87u, CLogger::RegisterHandler(nullptr));
    EXPECT_EQ(87u, CLogger::UnregisterHandler(nullptr));
    ASSERT_EQ(2u, a.messages.size());
    EXPECT_EQ(L"Tembra::CLogger::RegisterHandler", a.messages[0].function);
    EXPECT_EQ(CLogger::GetErrorText(87) + L": Cannot Register (NULL) handler", a.messages[0].text);
    EXPECT_EQ(L"Tembra::CLogger::UnregisterHandler", a.messages[1].function);
    EXPECT_EQ(CLogger::GetErrorText(87) + L": Cannot Unregister (NULL) handler", a.messages[1].text);
    EXPECT_TRUE(registered(&a));
}

TEST_F(CLoggerTest, UnregisteringTheRegisteredHandlerLeavesTheDefaultToServe) {
    ASSERT_EQ(0u, CLogger::RegisterHandler(&a));
    EXPECT_EQ(0u, CLogger::UnregisterHandler(&a));
    CLogger::Log(2, L"x.cpp", L"f", 3, L"after");
    EXPECT_TRUE(a.messages.empty());
    auto output = wincompat::testing::takeDebugOutput();
    ASSERT_EQ(1u, output.size());
    EXPECT_EQ(L"x.cpp(3): [ERROR]: [f]: after\n", output[0]);
    // The default handler gives way to the next registration.
    EXPECT_EQ(0u, CLogger::RegisterHandler(&b));
    EXPECT_TRUE(registered(&b));
}

TEST_F(CLoggerTest, UnregisteringWhenNoneIsRegisteredTellsOnlyTheAskingHandler) {
    EXPECT_EQ(5023u, CLogger::UnregisterHandler(&a));
    ASSERT_EQ(1u, a.messages.size());
    EXPECT_EQ(2, a.messages[0].type);
    EXPECT_EQ(L"Tembra::CLogger::UnregisterHandler", a.messages[0].function);
    EXPECT_EQ(CLogger::GetErrorText(5023) + L": Request to Unregister Logging handler " + number(&a) +
                  L", but none are registered",
              a.messages[0].text);
    EXPECT_TRUE(wincompat::testing::takeDebugOutput().empty());
    // None is registered afterwards: another handler may register.
    EXPECT_EQ(0u, CLogger::RegisterHandler(&b));
}

TEST_F(CLoggerTest, UnregisteringAnotherHandlerTellsBothAndKeepsTheRegisteredOne) {
    ASSERT_EQ(0u, CLogger::RegisterHandler(&a));
    EXPECT_EQ(5023u, CLogger::UnregisterHandler(&b));
    std::wstring expected = CLogger::GetErrorText(5023) +
                            L": Failed to Unregister Logging handler (requested handler " + number(&b) +
                            L" != registered handler " + number(&a) + L")";
    ASSERT_EQ(1u, a.messages.size());
    ASSERT_EQ(1u, b.messages.size());
    EXPECT_EQ(expected, a.messages[0].text);
    EXPECT_EQ(expected, b.messages[0].text);
    EXPECT_EQ(2, b.messages[0].type);
    EXPECT_TRUE(registered(&a));
}

TEST_F(CLoggerTest, OutOfLineEntriesAreTheSameOperations) {
    EXPECT_EQ(0u, Tembra::RegisterLoggingHandler(&a));
    EXPECT_EQ(5023u, Tembra::RegisterLoggingHandler(&b));
    EXPECT_EQ(0u, Tembra::UnregisterLoggingHandler(&a));
    EXPECT_EQ(87u, Tembra::UnregisterLoggingHandler(nullptr));
}

TEST(CLoggerErrorText, IsTheSystemMessageText) {
    wchar_t text[1024];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5023, 0, text, 1024, nullptr);
    ASSERT_NE(0u, length);
    EXPECT_EQ(std::wstring(text, length), CLogger::GetErrorText(5023));
    EXPECT_EQ(L"", CLogger::GetErrorText(0xDEADBEEF));
}

} // namespace
