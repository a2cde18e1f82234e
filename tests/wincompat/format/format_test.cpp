// The printf-style functions with the Windows runtime's rules.
#include "wincompat/crt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    wchar_t buffer[256];
    int n = _vsnwprintf_s(buffer, 256, _TRUNCATE, format, args);
    va_end(args);
    return n < 0 ? L"<error>" : std::wstring(buffer, static_cast<size_t>(n));
}

std::string narrow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[256];
    int n = _vsnprintf_s(buffer, 256, _TRUNCATE, format, args);
    va_end(args);
    return n < 0 ? "<error>" : std::string(buffer, static_cast<size_t>(n));
}

TEST(WideFormat, TextConversionsFollowWindowsRules) {
    EXPECT_EQ(wide(L"[%s]", L"wide"), L"[wide]");
    EXPECT_EQ(wide(L"[%ls]", L"wide"), L"[wide]");
    EXPECT_EQ(wide(L"[%ws]", L"wide"), L"[wide]");
    EXPECT_EQ(wide(L"[%hs]", "narrow"), L"[narrow]");
    EXPECT_EQ(wide(L"[%S]", "narrow"), L"[narrow]");
    EXPECT_EQ(wide(L"[%c%hc%C%lc]", L'a', 'b', 'c', L'd'), L"[abcd]");
    EXPECT_EQ(wide(L"[%10s|%-6s|%.3s]", L"right", L"left", L"truncate"), L"[     right|left  |tru]");
    EXPECT_EQ(wide(L"[%*hs|%-*.*hs]", 5, "ab", 4, 2, "xyz"), L"[   ab|xy  ]");
    EXPECT_EQ(wide(L"[%s|%hs]", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)),
              L"[(null)|(null)]");
    EXPECT_EQ(wide(L"100%% %s", L"done"), L"100% done");
}

TEST(WideFormat, NarrowTextIsReadAsUtf8) {
    EXPECT_EQ(wide(L"%hs", "plain ascii"), L"plain ascii");
    EXPECT_EQ(wide(L"%hs", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"),
              L"gr\u00FC\u00DF \u20AC \U0001F600");
    EXPECT_EQ(wide(L"%hs", "bad \xFF byte"), L"bad \uFFFD byte");
    // Precision counts the narrow text's bytes and never reads past them.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(wide(L"%.*hs", 3, unterminated), L"abc");
}

TEST(NarrowFormat, WideTextIsWrittenAsUtf8) {
    EXPECT_EQ(narrow("[%s|%ls|%S|%hs]", "n", L"w", L"W", "h"), "[n|w|W|h]");
    EXPECT_EQ(narrow("%ls", L"\u00FC\u20AC"), "\xC3\xBC\xE2\x82\xAC");
    EXPECT_EQ(narrow("[%.3ls]", L"\u00FC\u20AC"), "[\xC3\xBC]"); // never a broken character
    EXPECT_EQ(narrow("%c%lc", 'x', L'\u00FC'), "x\xC3\xBC");
}

TEST(WideFormat, IntegerSizesFollowWindowsRules) {
    // "%l" is 32 bits: a 64-bit value's upper half is not read.
    EXPECT_EQ(wide(L"%lu %ld %lx", 4294967295u, -5, 0xABCDu), L"4294967295 -5 abcd");
    EXPECT_EQ(wide(L"%lu|%d", static_cast<DWORD>(7), 8), L"7|8");
    EXPECT_EQ(wide(L"%I64u %I64d %I64X", UINT64_MAX, INT64_MIN, 0x1234567890ABCDEFull),
              L"18446744073709551615 -9223372036854775808 1234567890ABCDEF");
    EXPECT_EQ(wide(L"%llu %lld", 1ull << 40, -(1ll << 40)), L"1099511627776 -1099511627776");
    EXPECT_EQ(wide(L"%I32u %I32d", 4000000000u, -1), L"4000000000 -1");
    EXPECT_EQ(wide(L"%Iu %Id %zu", size_t{1} << 33, ptrdiff_t{-3}, size_t{9}), L"8589934592 -3 9");
    EXPECT_EQ(wide(L"%hd %hu %hx %hhu", 70000, 65537, -1, 257), L"4464 1 ffff 1");
    EXPECT_EQ(wide(L"[%08.3f|%-5d|%+d|% d|%#x|%o]", 3.14159, 42, 7, 7, 255, 8),
              L"[0003.142|42   |+7| 7|0xff|10]");
    EXPECT_EQ(wide(L"[%*d|%-*d|%.*d]", 4, 1, 3, 2, 3, 5), L"[   1|2  |005]");
    EXPECT_EQ(wide(L"[%*d]", -4, 1), L"[1   ]");
    EXPECT_EQ(wide(L"%e %g %E", 12345.678, 0.0001, 1.5), L"1.234568e+04 0.0001 1.500000E+00");
}

TEST(WideFormat, FormatsOfTheSystemsLogLines) {
    WORD month = 3, day = 7, year = 2024, hour = 9, minute = 5, second = 0;
    EXPECT_EQ(wide(L"%02hu/%02hu/%hu %02hu:%02hu:%02hu %s$", month, day, year, hour, minute, second, L"AM"),
              L"03/07/2024 09:05:00 AM$");
    EXPECT_EQ(wide(L"%0.3lu", static_cast<DWORD>(7)), L"007");
    EXPECT_EQ(wide(L"[PID:%5lu TID:%5lu]$", static_cast<DWORD>(42), static_cast<DWORD>(123456)),
              L"[PID:   42 TID:123456]$");
    EXPECT_EQ(wide(L"[%s:%5d]$", L"Log.cpp", 17), L"[Log.cpp:   17]$");
    EXPECT_EQ(wide(L"\\StringFileInfo\\%04X%04X\\%s", 0x409, 0x4B0, L"FileVersion"),
              L"\\StringFileInfo\\040904B0\\FileVersion");
    EXPECT_EQ(wide(L"%ls(%lu)", L"MODULE_STATUS_TIMEOUT", static_cast<DWORD>(5)),
              L"MODULE_STATUS_TIMEOUT(5)");
    // "%ul" is "%u" followed by a letter l.
    EXPECT_EQ(wide(L"ErrorCode %ul, Description: %ls", 0x80004005u, L"x"),
              L"ErrorCode 2147500037l, Description: x");
    EXPECT_EQ(wide(L"M12NPerfTimer|%ls|%lld|%lld|%lld", L"t", 1LL, -2LL, 1LL << 40),
              L"M12NPerfTimer|t|1|-2|1099511627776");
    EXPECT_EQ(wide(L"Failed to load %hs function from library: %ls.", "CreateObject", L"Ombrel.dll"),
              L"Failed to load CreateObject function from library: Ombrel.dll.");
    EXPECT_EQ(wide(L"%s(%d): [ERROR]: [%s]: %s\n", L"f.cpp", 3, L"Ns::fn", L"text"),
              L"f.cpp(3): [ERROR]: [Ns::fn]: text\n");
    EXPECT_EQ(wide(L"Handler 0x%08X", 0xBEEFu), L"Handler 0x0000BEEF");
    EXPECT_EQ(wide(L"%u.%u.%u.%u", 2u, 1u, 0u, 77u), L"2.1.0.77");
    EXPECT_EQ(narrow("%2x", 0xAu), " a");
}

TEST(WideFormat, PointersAreFullUpperCaseHex) {
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0xABC123));
    EXPECT_EQ(wide(L"%p", p), L"0000000000ABC123");
}

TEST(WideFormat, InvalidFormatsFail) {
    int n = 0;
    EXPECT_EQ(wide(L"%n", &n), L"<error>");
    EXPECT_EQ(wide(L"trailing %"), L"<error>");
    EXPECT_EQ(wide(L"%y", 1), L"<error>");
    EXPECT_EQ(_scwprintf(nullptr), -1);
}

TEST(WideFormat, CountIsTheLengthWithoutTerminator) {
    EXPECT_EQ(_scwprintf(L"%s=%lu", L"key", 12345u), 9);
    EXPECT_EQ(_scwprintf(L""), 0);
    // Longer than any fixed buffer glibc would be given first.
    std::wstring big(5000, L'x');
    EXPECT_EQ(_scwprintf(L"%s%s", big.c_str(), big.c_str()), 10000);
    EXPECT_EQ(_scprintf("%s-%ls", "a", L"\u20AC"), 5);
}

TEST(Vsnwprintf, TruncatesWithoutTerminatorAndReportsMinusOne) {
    wchar_t buffer[8];
    std::wmemset(buffer, L'#', 8);
    EXPECT_EQ(_snwprintf(buffer, 4, L"%s", L"abcdef"), -1);
    EXPECT_EQ(std::wstring(buffer, 5), L"abcd#");

    std::wmemset(buffer, L'#', 8);
    EXPECT_EQ(_snwprintf(buffer, 4, L"%s", L"abcd"), 4); // exact fit: no terminator
    EXPECT_EQ(std::wstring(buffer, 5), L"abcd#");

    std::wmemset(buffer, L'#', 8);
    EXPECT_EQ(_snwprintf(buffer, 4, L"%s", L"abc"), 3);
    EXPECT_EQ(std::wstring(buffer, 4), std::wstring(L"abc\0", 4));

    EXPECT_EQ(_snwprintf(nullptr, 0, L"%d", 12345), 5);
    EXPECT_EQ(_snwprintf(nullptr, 3, L"%d", 12345), -1);
}

TEST(VsnwprintfS, CountAndTruncateRules) {
    wchar_t buffer[8];
    // _TRUNCATE: as much as fits, terminated, -1.
    EXPECT_EQ(_snwprintf_s(buffer, 8, _TRUNCATE, L"%s", L"0123456789"), -1);
    EXPECT_STREQ(buffer, L"0123456");
    EXPECT_EQ(_snwprintf_s(buffer, 8, _TRUNCATE, L"%s", L"0123456"), 7);
    EXPECT_STREQ(buffer, L"0123456");
    // A count below the buffer size cuts at count characters.
    EXPECT_EQ(_snwprintf_s(buffer, 8, 3, L"%s", L"abcdef"), -1);
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(_snwprintf_s(buffer, 8, 3, L"%s", L"abc"), 3);
    EXPECT_STREQ(buffer, L"abc");
    // Count not below the size and output too long: empty buffer, -1, ERANGE.
    errno = 0;
    EXPECT_EQ(_snwprintf_s(buffer, 8, 8, L"%s", L"0123456789"), -1);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(_snwprintf_s(nullptr, 0, 0, L"%s", L"x"), 0);
    EXPECT_EQ(_snwprintf_s(nullptr, 4, 2, L"%s", L"x"), -1);
}

TEST(SwprintfS, WholeOutputOrEmpty) {
    wchar_t buffer[6];
    EXPECT_EQ(swprintf_s(buffer, L"%d-%d", 12, 34), 5);
    EXPECT_STREQ(buffer, L"12-34");
    EXPECT_EQ(swprintf_s(buffer, L"%d-%d", 123, 34), -1);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(swprintf_s(buffer, 6, L"%s", L"ok"), 2);
    EXPECT_EQ(swprintf_s(nullptr, 6, L"%s", L"ok"), -1);
}

TEST(NarrowFunctions, SameBufferRules) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(sprintf_s(buffer, 8, "%s", "1234567"), 7);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(sprintf_s(buffer, 8, "%s", "12345678"), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(_snprintf_s(buffer, 8, _TRUNCATE, "%s", "123456789"), -1);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(_snprintf_s(buffer, 8, 2, "%d", 12345), -1);
    EXPECT_STREQ(buffer, "12");
}

} // namespace
