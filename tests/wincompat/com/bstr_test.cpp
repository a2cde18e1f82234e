// BSTR allocation: copies, lengths, embedded zeros and the null string.
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Bstr, AllocStringCopiesTheTerminatedText) {
    std::wstring source = L"a\u00E9\U0001F600z";
    BSTR text = SysAllocString(source.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text, source.c_str());
    EXPECT_EQ(std::wstring(text), source);
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(SysStringByteLen(text), 4u * sizeof(OLECHAR));
    EXPECT_EQ(text[4], L'\0');
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % alignof(OLECHAR), 0u);
    SysFreeString(text);
}

TEST(Bstr, EmptyTextIsAStringOfLengthZero) {
    BSTR text = SysAllocString(L"");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 0u);
    EXPECT_EQ(text[0], L'\0');
    SysFreeString(text);
}

TEST(Bstr, AllocStringLenKeepsEmbeddedZerosAndZeroFillsWithoutText) {
    const OLECHAR source[] = {L'x', L'\0', L'y', L'!'};
    BSTR text = SysAllocStringLen(source, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(std::wstring(text, 3), std::wstring(L"x\0y", 3));
    EXPECT_EQ(text[3], L'\0');
    SysFreeString(text);

    BSTR blank = SysAllocStringLen(nullptr, 5);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), 5u);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(blank[i], L'\0');
    SysFreeString(blank);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

} // namespace
