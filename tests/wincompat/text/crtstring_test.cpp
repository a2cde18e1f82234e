// The string functions of the Windows C runtime.
#include "wincompat/crt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(SecureCopy, CopiesOrEmptiesTheDestination) {
    wchar_t dest[4] = L"xyz";
    EXPECT_EQ(wcscpy_s(dest, 4, L"abc"), 0);
    EXPECT_STREQ(dest, L"abc");
    EXPECT_EQ(wcscpy_s(dest, 4, L"abcd"), ERANGE);
    EXPECT_STREQ(dest, L"");
    EXPECT_EQ(wcscpy_s(dest, 4, nullptr), EINVAL);
    EXPECT_EQ(wcscpy_s(nullptr, 4, L"a"), EINVAL);

    char narrow[3];
    EXPECT_EQ(strcpy_s(narrow, 3, "ab"), 0);
    EXPECT_STREQ(narrow, "ab");
    EXPECT_EQ(strcpy_s(narrow, 3, "abc"), ERANGE);
    EXPECT_STREQ(narrow, "");
}

TEST(SecureCopy, CountedCopyAndTruncate) {
    wchar_t dest[5];
    EXPECT_EQ(wcsncpy_s(dest, 5, L"abcdef", 3), 0);
    EXPECT_STREQ(dest, L"abc");
    EXPECT_EQ(wcsncpy_s(dest, 5, L"ab", 4), 0);
    EXPECT_STREQ(dest, L"ab");
    EXPECT_EQ(wcsncpy_s(dest, 5, L"abcdef", 5), ERANGE);
    EXPECT_STREQ(dest, L"");
    EXPECT_EQ(wcsncpy_s(dest, 5, L"abcdef", _TRUNCATE), 80); // STRUNCATE
    EXPECT_STREQ(dest, L"abcd");
    EXPECT_EQ(wcsncpy_s(dest, 5, L"abcd", _TRUNCATE), 0);
    EXPECT_STREQ(dest, L"abcd");
    EXPECT_EQ(wcsncpy_s(dest, 5, L"abc", 0), 0);
    EXPECT_STREQ(dest, L"");
    EXPECT_EQ(wcsncpy_s(nullptr, 0, nullptr, 0), 0);

    char narrow[4];
    EXPECT_EQ(strncpy_s(narrow, 4, "hello", _TRUNCATE), 80);
    EXPECT_STREQ(narrow, "hel");
}

TEST(SecureCopy, Concatenation) {
    wchar_t dest[6] = L"ab";
    EXPECT_EQ(wcscat_s(dest, 6, L"cde"), 0);
    EXPECT_STREQ(dest, L"abcde");
    EXPECT_EQ(wcscat_s(dest, 6, L"f"), ERANGE);
    EXPECT_STREQ(dest, L"");
    wchar_t unterminated[2] = {L'a', L'b'};
    EXPECT_EQ(wcscat_s(unterminated, 2, L""), EINVAL);
}

TEST(CompareIgnoringCase, AsciiLettersOnly) {
    EXPECT_EQ(_wcsicmp(L"Hello", L"hELLO"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    EXPECT_GT(_wcsicmp(L"abcd", L"ABC"), 0);
    EXPECT_LT(_wcsicmp(L"", L"a"), 0);
    // Both sides are taken in lower case, as the runtime does: the underscore sorts before letters.
    EXPECT_LT(_wcsicmp(L"_", L"A"), 0);
    // Letters beyond ASCII are compared as they are in the "C" locale.
    EXPECT_NE(_wcsicmp(L"\u00C9", L"\u00E9"), 0);
    EXPECT_EQ(_wcsnicmp(L"TRUEx", L"truey", 4), 0);
    EXPECT_NE(_wcsnicmp(L"TRUEx", L"truey", 5), 0);
    EXPECT_EQ(_wcsnicmp(L"a", L"b", 0), 0);
    EXPECT_EQ(_stricmp("MiXeD", "mixed"), 0);
    EXPECT_NE(_stricmp("a", "b"), 0);
    EXPECT_EQ(_strnicmp("abcX", "ABCY", 3), 0);
}

TEST(Parse, DecimalWithSaturation) {
    EXPECT_EQ(_wtoi(L"  42abc"), 42);
    EXPECT_EQ(_wtoi(L"-17"), -17);
    EXPECT_EQ(_wtoi(L"+5"), 5);
    EXPECT_EQ(_wtoi(L"x1"), 0);
    EXPECT_EQ(_wtoi(L""), 0);
    EXPECT_EQ(_wtoi(L"99999999999"), 2147483647);
    EXPECT_EQ(_wtoi(L"-99999999999"), -2147483647 - 1);
    EXPECT_EQ(_wtoi(L"-2147483648"), -2147483647 - 1);
    EXPECT_EQ(_wtol(L"4294967295"), 2147483647L); // a Windows long is 32 bits
    EXPECT_EQ(_wtoi(nullptr), 0);
}

struct SplitCase {
    const wchar_t* path;
    const wchar_t* drive;
    const wchar_t* dir;
    const wchar_t* fname;
    const wchar_t* ext;
};

TEST(SplitPath, WindowsRules) {
    const SplitCase cases[] = {
        {L"C:\\Program Files\\Tova\\TovaModule.dll", L"C:", L"\\Program Files\\Tova\\", L"TovaModule",
         L".dll"},
        {L"C:file.txt", L"C:", L"", L"file", L".txt"},
        {L"\\dir.d\\noext", L"", L"\\dir.d\\", L"noext", L""},
        {L"a/b\\c.tar.gz", L"", L"a/b\\", L"c.tar", L".gz"},
        {L"name.", L"", L"", L"name", L"."},
        {L".profile", L"", L"", L"", L".profile"},
        {L"C:\\dir\\", L"C:", L"\\dir\\", L"", L""},
        {L"\\\\server\\share\\f.x", L"", L"\\\\server\\share\\", L"f", L".x"},
        {L"", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        wchar_t drive[8], dir[64], fname[32], ext[16];
        ASSERT_EQ(_wsplitpath_s(c.path, drive, 8, dir, 64, fname, 32, ext, 16), 0) << c.path;
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(SplitPath, OptionalPartsAndErrors) {
    wchar_t fname[8], ext[8];
    EXPECT_EQ(_wsplitpath_s(L"C:\\x\\file.ini", nullptr, 0, nullptr, 0, fname, 8, ext, 8), 0);
    EXPECT_STREQ(fname, L"file");
    EXPECT_STREQ(ext, L".ini");

    // A part that does not fit: every buffer emptied, ERANGE.
    wchar_t dir[4] = L"zzz";
    EXPECT_EQ(_wsplitpath_s(L"C:\\long\\file.ini", nullptr, 0, dir, 4, fname, 8, ext, 8), ERANGE);
    EXPECT_STREQ(dir, L"");
    EXPECT_STREQ(fname, L"");
    EXPECT_STREQ(ext, L"");

    // A buffer without a size, or a size without a buffer.
    EXPECT_EQ(_wsplitpath_s(L"a.b", nullptr, 4, nullptr, 0, fname, 8, ext, 8), EINVAL);
    EXPECT_EQ(_wsplitpath_s(L"a.b", nullptr, 0, nullptr, 0, fname, 0, ext, 8), EINVAL);
    EXPECT_EQ(_wsplitpath_s(nullptr, nullptr, 0, nullptr, 0, fname, 8, ext, 8), EINVAL);
}

} // namespace
