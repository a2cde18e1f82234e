// MultiByteToWideChar and WideCharToMultiByte: UTF-8 and the ANSI code page 1252, with the Windows size,
// flag and error rules. WCHAR is UTF-32: a character beyond the BMP is one WCHAR.
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring toWide(UINT codePage, const std::string& text, DWORD flags = 0) {
    int size = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    if (size > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(),
                                      size),
                  size);
    }
    return out;
}

std::string toNarrow(UINT codePage, const std::wstring& text) {
    int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                      size, nullptr, nullptr),
                  size);
    }
    return out;
}

TEST(MultiByteToWideChar, ConvertsUtf8AndCodePage1252) {
    struct Case {
        UINT codePage;
        std::string narrow;
        std::wstring wide;
    } cases[] = {
        {CP_UTF8, "plain", L"plain"},
        {CP_UTF8, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", L"gr\u00fc\u00df \u20ac"},
        {CP_UTF8, "\xF0\x9D\x84\x9E", L"\U0001D11E"},
        {CP_UTF8,
         "a\xFF"
         "b",
         L"a\uFFFDb"},                                    // an invalid byte
        {CP_UTF8, "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {CP_UTF8, "\xE2\x82", L"\uFFFD"},                 // cut short
        {CP_ACP, "caf\xE9 \x80\x9F\x81", L"caf\u00e9 \u20ac\u0178\u0081"},
        {1252, "\x8C\xA0\xFF", L"\u0152\u00a0\u00ff"},
        {CP_THREAD_ACP, "\x93x\x94", L"\u201cx\u201d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toWide(c.codePage, c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(MultiByteToWideChar, FollowsTheWindowsSizeAndErrorRules) {
    wchar_t buffer[8];
    // -1: the terminator is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buffer, 8), 4);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    // Too small: 0 and ERROR_INSUFFICIENT_BUFFER.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buffer, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    struct Failure {
        UINT codePage;
        DWORD flags;
        const char* text;
        int length;
        DWORD error;
    } failures[] = {
        {CP_UTF8, 0, "abc", 0, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, nullptr, 3, ERROR_INVALID_PARAMETER},
        {437, 0, "abc", 3, ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_PRECOMPOSED, "abc", 3, ERROR_INVALID_FLAGS},
        {1252, MB_PRECOMPOSED | MB_COMPOSITE, "abc", 3, ERROR_INVALID_FLAGS},
        {CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const auto& f : failures) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(f.codePage, f.flags, f.text, f.length, buffer, 8), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(f.error)) << f.codePage << " " << f.flags;
    }
    EXPECT_EQ(MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_ERR_INVALID_CHARS, "\x81", 1, buffer, 8), 1);
}

TEST(WideCharToMultiByte, ConvertsUtf8AndCodePage1252) {
    EXPECT_EQ(toNarrow(CP_UTF8, L"gr\u00fc\u00df \u20ac \U0001D11E"),
              "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9D\x84\x9E");
    EXPECT_EQ(toNarrow(CP_UTF8, std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(toNarrow(CP_ACP, L"caf\u00e9 \u20ac"), "caf\xE9 \x80");
    EXPECT_EQ(toNarrow(1252, L"\u4e2d\U0001D11E"), "??");
}

TEST(WideCharToMultiByte, DefaultCharacterAndTheWindowsRules) {
    char buffer[8] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"a\u4e2d", 2, buffer, 8, "#", &usedDefault), 2);
    EXPECT_EQ(std::string(buffer, 2), "a#");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"ab", 2, buffer, 8, nullptr, &usedDefault), 2);
    EXPECT_FALSE(usedDefault);

    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20ac", -1, nullptr, 0, nullptr, nullptr), 4);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20ac", -1, buffer, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    struct Failure {
        UINT codePage;
        DWORD flags;
        LPCSTR defaultChar;
        LPBOOL used;
        DWORD error;
    } failures[] = {
        {CP_UTF8, 0, "?", nullptr, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, nullptr, &usedDefault, ERROR_INVALID_PARAMETER},
        {CP_UTF8, WC_NO_BEST_FIT_CHARS, nullptr, nullptr, ERROR_INVALID_FLAGS},
        {1252, WC_ERR_INVALID_CHARS, nullptr, nullptr, ERROR_INVALID_FLAGS},
        {50000, 0, nullptr, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& f : failures) {
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(f.codePage, f.flags, L"x", 1, buffer, 8, f.defaultChar, f.used), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(f.error)) << f.codePage;
    }
    wchar_t lone[] = {static_cast<wchar_t>(0xDC00), 0};
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, buffer, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"x", 0, buffer, 8, nullptr, nullptr), 0);
}

} // namespace
