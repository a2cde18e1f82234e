// The INI profile functions with the Windows rules: where a file is, how it is found and edited, and the
// encoding it keeps.
#include "profile_helpers.h"

#include <array>
#include <cstring>

namespace {

using namespace tova::test;

TEST(ProfileWrite, MissingFileIsCreatedInAnsiWithCrLfLines) {
    ScratchIni ini;
    ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"Name", L"caf\u00e9", ini.path()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"Other", L"2", ini.path()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Second", L"Key", L"x", ini.path()));
    EXPECT_EQ(ini.bytes(), "[Config]\r\nName=caf\xE9\r\nOther=2\r\n[Second]\r\nKey=x\r\n");
    EXPECT_EQ(readString(L"Config", L"Name", ini.path()), L"caf\u00e9");
}

TEST(ProfileWrite, CharactersAnAnsiFileCannotHoldBecomeQuestionMarks) {
    ScratchIni ini;
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"K", L"\u0416!", ini.path()));
    EXPECT_EQ(ini.bytes(), "[S]\r\nK=?!\r\n");
}

TEST(ProfileWrite, Utf16FileWithByteOrderMarkStaysUtf16) {
    ScratchIni ini;
    const std::u16string text = u"\uFEFF[S]\r\nA=1\r\n";
    std::string bytes;
    for (char16_t unit : text)
        bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    ini.setBytes(bytes);

    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"B", L"\u0416\U0001F600", ini.path()));
    const std::u16string expected = u"\uFEFF[S]\r\nA=1\r\nB=\u0416\U0001F600\r\n";
    std::string expectedBytes;
    for (char16_t unit : expected)
        expectedBytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    EXPECT_EQ(ini.bytes(), expectedBytes);
    EXPECT_EQ(readString(L"s", L"b", ini.path()), L"\u0416\U0001F600");
    EXPECT_EQ(readString(L"S", L"A", ini.path()), L"1");
}

TEST(ProfileWrite, SectionsAndKeysIgnoreCaseAndFirstMatchWins) {
    ScratchIni ini;
    ini.setBytes("[Config]\nKey=first\nkey=second\n\n[CONFIG]\nKey=third\n");
    EXPECT_EQ(readString(L"config", L"KEY", ini.path()), L"first");

    // The first match is changed, in place, keeping its spelling and the other lines' line ends.
    ASSERT_TRUE(WritePrivateProfileStringW(L"CONFIG", L"KEY", L"new", ini.path()));
    EXPECT_EQ(ini.bytes(), "[Config]\nKey=new\nkey=second\n\n[CONFIG]\nKey=third\n");

    // A new key goes after the first section's last key, before the blank line.
    ASSERT_TRUE(WritePrivateProfileStringW(L"config", L"Added", L"v", ini.path()));
    EXPECT_EQ(ini.bytes(), "[Config]\nKey=new\nkey=second\nAdded=v\r\n\n[CONFIG]\nKey=third\n");
}

TEST(ProfileWrite, LastLineWithoutLineEndGetsOneBeforeANewLine) {
    ScratchIni ini;
    ini.setBytes("[S]\r\nA=1");
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"B", L"2", ini.path()));
    EXPECT_EQ(ini.bytes(), "[S]\r\nA=1\r\nB=2\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(L"T", L"C", L"3", ini.path()));
    EXPECT_EQ(ini.bytes(), "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n");
}

TEST(ProfileWrite, NullValueDeletesTheKeyAndNullKeyTheSection) {
    ScratchIni ini;
    ini.setBytes("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n; note\r\n[C]\r\nw=4\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(L"a", L"X", nullptr, ini.path()));
    EXPECT_EQ(ini.bytes(), "[A]\r\ny=2\r\n[B]\r\nz=3\r\n; note\r\n[C]\r\nw=4\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(L"b", nullptr, nullptr, ini.path()));
    EXPECT_EQ(ini.bytes(), "[A]\r\ny=2\r\n[C]\r\nw=4\r\n");
    // Deleting what is not there changes nothing and succeeds.
    EXPECT_TRUE(WritePrivateProfileStringW(L"Z", L"q", nullptr, ini.path()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"Z", nullptr, nullptr, ini.path()));
    EXPECT_EQ(ini.bytes(), "[A]\r\ny=2\r\n[C]\r\nw=4\r\n");
}

TEST(ProfileWrite, DeletingFromAMissingFileDoesNotCreateIt) {
    ScratchIni ini;
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"K", nullptr, ini.path()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", nullptr, nullptr, ini.path()));
    EXPECT_FALSE(std::filesystem::exists(ini.host()));
}

TEST(ProfileWrite, Failures) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"K", L"v", L"C:\\NoSuchFolder\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, L"K", L"v", L"C:\\ProgramData\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"K", L"v", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    ScratchIni ini;
    ini.setBytes("[S]\r\nK=old\r\n");
    ASSERT_TRUE(SetFileAttributesW(ini.path(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"K", L"new", ini.path()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ini.bytes(), "[S]\r\nK=old\r\n");
    SetFileAttributesW(ini.path(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ProfileWrite, NameWithoutFolderIsInTheWindowsFolder) {
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"K", L"v", L"tova_profile_test.ini"));
    EXPECT_TRUE(std::filesystem::exists(testMachineRoot() / "drive_c" / "Windows" / "tova_profile_test.ini"));
    EXPECT_EQ(readString(L"S", L"K", L"C:\\WINDOWS\\Tova_Profile_Test.INI"), L"v");
}

TEST(ProfileWrite, LeavesNoTemporaryFileBehind) {
    ScratchIni ini;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"K", std::to_wstring(i).c_str(), ini.path()));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ini.host().parent_path()))
        entries += entry.path().filename().string().find(ini.host().filename().string()) != std::string::npos;
    EXPECT_EQ(entries, 1u);
}

TEST(ProfileStruct, WritesHexDigitsAndChecksumAndReadsThemBack) {
    ScratchIni ini;
    const std::array<unsigned char, 4> data = {0x03, 0x00, 0xAB, 0xFF};
    ASSERT_TRUE(
        WritePrivateProfileStructW(L"Config", L"V", const_cast<unsigned char*>(data.data()), 4, ini.path()));
    // Checksum: 0x03 + 0xAB + 0xFF = 0x1AD -> AD.
    EXPECT_EQ(ini.bytes(), "[Config]\r\nV=0300ABFFAD\r\n");

    std::array<unsigned char, 4> read{};
    ASSERT_TRUE(GetPrivateProfileStructW(L"config", L"v", read.data(), 4, ini.path()));
    EXPECT_EQ(read, data);

    // A different size, a broken checksum or digit: refused.
    EXPECT_FALSE(GetPrivateProfileStructW(L"Config", L"V", read.data(), 3, ini.path()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"V", L"0300ABFFAE", ini.path()));
    EXPECT_FALSE(GetPrivateProfileStructW(L"Config", L"V", read.data(), 4, ini.path()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"V", L"0300ABFGAD", ini.path()));
    EXPECT_FALSE(GetPrivateProfileStructW(L"Config", L"V", read.data(), 4, ini.path()));
    // Lower-case digits are read.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"V", L"0300abffad", ini.path()));
    EXPECT_TRUE(GetPrivateProfileStructW(L"Config", L"V", read.data(), 4, ini.path()));

    // A null data pointer deletes the key.
    ASSERT_TRUE(WritePrivateProfileStructW(L"Config", L"V", nullptr, 0, ini.path()));
    EXPECT_EQ(ini.bytes(), "[Config]\r\n");
}

TEST(ProfileRead, ValuesLoseBlanksAndOnePairOfQuotes) {
    ScratchIni ini;
    ini.setBytes("  [ S ]  \r\n ; K=comment\r\n  K  =  \"quoted value\"  \r\nQ='single'\r\nH=\"half\r\n"
                 "N=  -42x\r\nBare\r\n");
    EXPECT_EQ(readString(L"S", L"K", ini.path()), L"quoted value");
    EXPECT_EQ(readString(L"S", L"Q", ini.path()), L"single");
    EXPECT_EQ(readString(L"S", L"H", ini.path()), L"\"half");
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"N", 7, ini.path()), static_cast<UINT>(-42));
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"H", 7, ini.path()), 0u);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"Missing", 7, ini.path()), 7u);
    EXPECT_EQ(readString(L"S", L"Bare", ini.path(), L"d"), L"");
}

TEST(ProfileRead, MissingValueGivesTheDefaultWithoutTrailingBlanks) {
    ScratchIni ini;
    SetLastError(0);
    EXPECT_EQ(readString(L"S", L"K", ini.path(), L" dflt  "), L" dflt");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(readString(L"S", L"K", ini.path(), nullptr), L"");
    ini.setBytes("[S]\r\nA=1\r\n");
    EXPECT_EQ(readString(L"S", L"K", ini.path(), L"d"), L"d");
    EXPECT_EQ(readString(L"T", L"A", ini.path(), L"d"), L"d");
}

TEST(ProfileRead, BufferSizesCutValuesAndLists) {
    ScratchIni ini;
    ini.setBytes("[One]\r\nalpha=12345\r\nbeta=2\r\n[Two]\r\n");
    wchar_t buffer[16];
    std::wmemset(buffer, L'#', 16);

    EXPECT_EQ(GetPrivateProfileStringW(L"One", L"alpha", L"", buffer, 4, ini.path()), 3u);
    EXPECT_EQ(std::wstring(buffer), L"123");

    // Section names: "One\0Two\0\0" -> 8.
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 16, ini.path()), 8u);
    EXPECT_EQ(std::wstring(buffer, 9), std::wstring(L"One\0Two\0\0", 9));
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 7, ini.path()), 5u);
    EXPECT_EQ(std::wstring(buffer, 7), std::wstring(L"One\0T\0\0", 7));

    // Keys of a section.
    EXPECT_EQ(GetPrivateProfileStringW(L"one", nullptr, L"", buffer, 16, ini.path()), 11u);
    EXPECT_EQ(std::wstring(buffer, 12), std::wstring(L"alpha\0beta\0\0", 12));
    EXPECT_EQ(GetPrivateProfileStringW(L"Two", nullptr, L"", buffer, 16, ini.path()), 0u);
    EXPECT_EQ(buffer[0], L'\0');

    // The section's lines.
    wchar_t lines[32];
    EXPECT_EQ(GetPrivateProfileSectionW(L"ONE", lines, 32, ini.path()), 19u);
    EXPECT_EQ(std::wstring(lines, 20), std::wstring(L"alpha=12345\0beta=2\0\0", 20));
    EXPECT_EQ(GetPrivateProfileSectionW(L"ONE", lines, 16, ini.path()), 14u);
    EXPECT_EQ(std::wstring(lines, 16), std::wstring(L"alpha=12345\0be\0\0", 16));
    EXPECT_EQ(GetPrivateProfileSectionW(L"Missing", lines, 32, ini.path()), 0u);
}

} // namespace
