#include "foundation/Logging/CDefaultLoggingHandler.h"

#include "wincompat/testing.h"

#include <gtest/gtest.h>

namespace {

TEST(CDefaultLoggingHandler, WritesOneDebugLinePerMessageAndNothingForTraces) {
    wincompat::testing::takeDebugOutput();
    Tembra::CDefaultLoggingHandler handler;
    struct Case {
        int type;
        const wchar_t* line;
    };
    const Case cases[] = {
        {0, nullptr},
        {1, L"Key.cpp(42): [INFO]: [Tembra::CRegKey::Open]: opened\n"},
        {2, L"Key.cpp(42): [ERROR]: [Tembra::CRegKey::Open]: opened\n"},
        {3, L"Key.cpp(42): [UNKNOWN]: [Tembra::CRegKey::Open]: opened\n"},
        {-7, L"Key.cpp(42): [UNKNOWN]: [Tembra::CRegKey::Open]: opened\n"},
    };
    for (const Case& c : cases) {
        handler.Log(c.type, L"Key.cpp", L"Tembra::CRegKey::Open", 42, L"opened");
        auto output = wincompat::testing::takeDebugOutput();
        if (c.line == nullptr) {
            EXPECT_TRUE(output.empty()) << c.type;
        } else {
            ASSERT_EQ(1u, output.size()) << c.type;
            EXPECT_EQ(c.line, output[0]);
        }
    }
}

TEST(CDefaultLoggingHandler, KeepsLongTextsWhole) {
    wincompat::testing::takeDebugOutput();
    std::wstring text(10000, L'z');
    Tembra::CDefaultLoggingHandler().Log(2, L"a.cpp", L"f", 1, text.c_str());
    auto output = wincompat::testing::takeDebugOutput();
    ASSERT_EQ(1u, output.size());
    EXPECT_EQ(L"a.cpp(1): [ERROR]: [f]: " + text + L"\n", output[0]);
}

} // namespace
