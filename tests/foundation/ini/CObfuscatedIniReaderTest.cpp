// The scrambled INI reader over real files: what a write puts in the file, what a load finds again, and the
// values it hides.
#include "IniTestFile.h"

#include "foundation/config/CObfuscatedIniReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using Tembra::CObfuscatedIniReader;
using tova::test::IniTestFile;
using tova::test::lineValue;
using tova::test::withLineValue;

std::optional<int> loadedInt(const IniTestFile& file, const std::wstring& section, const std::wstring& key) {
    CObfuscatedIniReader reader;
    reader.Load(file.path());
    int value = 0;
    if (!reader.GetInt(section, key, value))
        return std::nullopt;
    return value;
}

std::map<std::wstring, std::wstring> loadedSection(const IniTestFile& file, const std::wstring& section) {
    CObfuscatedIniReader reader;
    reader.Load(file.path());
    std::map<std::wstring, std::wstring> values;
    reader.GetSection(section, values);
    return values;
}

// The header and data lines of a scrambled value, written by a reader into a file of its own.
std::string scrambledLines(const std::wstring& key, int value) {
    const auto host = tova::test::testMachineRoot() / "drive_c" / "ProgramData" / "scrambled-lines.ini";
    std::filesystem::remove(host);
    CObfuscatedIniReader writer;
    writer.Load(L"C:\\ProgramData\\scrambled-lines.ini");
    EXPECT_TRUE(writer.SetInt(L"Config", key, value));
    std::ifstream in(host, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.substr(text.find('\n') + 1); // without the section line
}

TEST(ObfuscatedIniReader, SetIntOnAMissingFileWritesTheTwoLinesAndReadsBack) {
    IniTestFile file;
    CObfuscatedIniReader reader;
    EXPECT_FALSE(reader.Load(file.path()));
    ASSERT_TRUE(reader.SetInt(L"Config", L"LastLogIdx", 3));

    const std::string text = file.text();
    EXPECT_TRUE(text.starts_with("[Config]\r\n")) << text;
    const auto header = lineValue(text, "_LastLogIdx");
    const auto data = lineValue(text, "LastLogIdx");
    ASSERT_TRUE(header && data) << text;
    EXPECT_EQ(header->size(), 74u);
    EXPECT_TRUE(header->starts_with("56585247"));
    EXPECT_EQ(header->substr(8, 32), "01000000"
                                     "04000000"
                                     "04000000"
                                     "01000000"); // version, n, type, flag
    EXPECT_EQ(data->size(), 10u);

    int value = 0;
    EXPECT_TRUE(reader.GetInt(L"Config", L"LastLogIdx", value)); // from the cache
    EXPECT_EQ(value, 3);
    EXPECT_EQ(loadedInt(file, L"Config", L"LastLogIdx"), 3); // decoded from the file

    // A second write replaces both lines.
    ASSERT_TRUE(reader.SetInt(L"Config", L"LastLogIdx", -7));
    EXPECT_EQ(loadedInt(file, L"Config", L"LastLogIdx"), -7);
    const std::string rewritten = file.text();
    EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'), 3);
}

TEST(ObfuscatedIniReader, SetStringRoundTripsAndAnEmptyTextWritesNothing) {
    IniTestFile file;
    CObfuscatedIniReader reader;
    reader.Load(file.path());
    EXPECT_FALSE(reader.SetString(L"Config", L"Name", L""));
    EXPECT_FALSE(file.exists());

    ASSERT_TRUE(reader.SetString(L"Config", L"Name", L"caf\u00e9 log"));
    EXPECT_EQ(lineValue(file.text(), "Name")->size(), 2 * 8 + 2u);
    CObfuscatedIniReader loaded;
    ASSERT_TRUE(loaded.Load(file.path()));
    std::wstring text;
    EXPECT_TRUE(loaded.GetString(L"Config", L"Name", text));
    EXPECT_EQ(text, L"caf\u00e9 log");
    int number = 1;
    EXPECT_TRUE(loaded.GetInt(L"Config", L"Name", number)); // a text is read as a number the way _wtoi does
    EXPECT_EQ(number, 0);
}

TEST(ObfuscatedIniReader, PlainValuesAreLoadedButNeverReturned) {
    IniTestFile file;
    file.setText("[Config]\r\nLastLogIdx=3\r\n");
    CObfuscatedIniReader reader;
    ASSERT_TRUE(reader.Load(file.path()));
    int value = 0;
    EXPECT_FALSE(reader.GetInt(L"Config", L"LastLogIdx", value));
    std::wstring text;
    EXPECT_FALSE(reader.GetString(L"Config", L"LastLogIdx", text));
    std::map<std::wstring, std::wstring> section;
    EXPECT_TRUE(reader.GetSection(L"Config", section));
    EXPECT_EQ(section, (std::map<std::wstring, std::wstring>{{L"LastLogIdx", L"3"}}));
    EXPECT_FALSE(reader.GetSection(L"Missing", section));
}

TEST(ObfuscatedIniReader, LinesAreTrimmedCommentsAndLinesWithoutEqualsIgnored) {
    IniTestFile file;
    file.setText("Top = before any section\r\n"
                 "  [ Config ]  \r\n"
                 "   Key  =  value with blanks  \t\r\n"
                 "; Commented=1\r\n"
                 "No equals sign\r\n"
                 "Empty=\r\n"
                 "[]\r\n"
                 "StillConfig=yes\r\n");
    EXPECT_EQ(loadedSection(file, L"Config"),
              (std::map<std::wstring, std::wstring>{
                  {L"Key", L"value with blanks"}, {L"Empty", L""}, {L"StillConfig", L"yes"}}));
    EXPECT_EQ(loadedSection(file, L""),
              (std::map<std::wstring, std::wstring>{{L"Top", L"before any section"}}));
}

TEST(ObfuscatedIniReader, TheFirstOfTwoLinesOfAKeyWins) {
    IniTestFile file;
    file.setText("[Config]\r\nPlain=first\r\nPlain=second\r\n" + scrambledLines(L"Idx", 1) +
                 scrambledLines(L"Idx", 2));
    EXPECT_EQ(loadedSection(file, L"Config")[L"Plain"], L"first");
    EXPECT_EQ(loadedInt(file, L"Config", L"Idx"), 1);
}

TEST(ObfuscatedIniReader, LookupsCompareNamesExactlyAndSplitAtTheFirstDot) {
    IniTestFile file;
    {
        CObfuscatedIniReader writer;
        writer.Load(file.path());
        ASSERT_TRUE(writer.SetInt(L"Config", L"LastLogIdx", 3));
        ASSERT_TRUE(writer.SetInt(L"a.b", L"Key", 5));
    }
    EXPECT_EQ(loadedInt(file, L"config", L"lastlogidx"), std::nullopt);
    EXPECT_EQ(loadedInt(file, L"Config", L"lastlogidx"), std::nullopt);
    EXPECT_EQ(loadedInt(file, L"Config", L"LastLogIdx"), 3);
    EXPECT_EQ(loadedInt(file, L"a.b", L"Key"), std::nullopt);
}

// Edits of a stored value's lines and whether the value can still be read.
struct Damage {
    const char* name;
    std::string (*edit)(const std::string& text);
    bool readable;
};

std::string replaceChar(std::string text, size_t at) {
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
}

std::string editLine(const std::string& text, const std::string& key, std::string (*edit)(std::string)) {
    return withLineValue(text, key, edit(*lineValue(text, key)));
}

const Damage kDamages[] = {
    {"untouched", [](const std::string& t) { return t; }, true},
    {"data digit",
     [](const std::string& t) { return editLine(t, "Idx", [](std::string v) { return replaceChar(v, 0); }); },
     false},
    {"data checksum digits",
     [](const std::string& t) {
         return editLine(t, "Idx",
                         [](std::string v) { return v.substr(0, 8) + (v.substr(8) == "00" ? "11" : "00"); });
     },
     true},
    {"header checksum digits",
     [](const std::string& t) {
         return editLine(
             t, "_Idx", [](std::string v) { return v.substr(0, 72) + (v.substr(72) == "00" ? "11" : "00"); });
     },
     true},
    {"digest digit",
     [](const std::string& t) {
         return editLine(t, "_Idx", [](std::string v) { return replaceChar(v, 50); });
     },
     false},
    {"version 2",
     [](const std::string& t) {
         return editLine(t, "_Idx", [](std::string v) { return v.replace(8, 2, "02"); });
     },
     false},
    {"flag 0",
     [](const std::string& t) {
         return editLine(t, "_Idx", [](std::string v) { return v.replace(32, 2, "00"); });
     },
     false},
    {"length 5",
     [](const std::string& t) {
         return editLine(t, "_Idx", [](std::string v) { return v.replace(16, 2, "05"); });
     },
     false},
    {"type 2",
     [](const std::string& t) {
         return editLine(t, "_Idx", [](std::string v) { return v.replace(24, 2, "02"); });
     },
     false},
    {"header of 73 characters",
     [](const std::string& t) { return editLine(t, "_Idx", [](std::string v) { return v.substr(0, 73); }); },
     false},
    {"header of 75 characters",
     [](const std::string& t) { return editLine(t, "_Idx", [](std::string v) { return v + "0"; }); }, false},
    {"data line missing", [](const std::string& t) { return t.substr(0, t.find("\\nIdx=") + 1); }, false},
    {"data digit not hexadecimal",
     [](const std::string& t) {
         return editLine(t, "Idx", [](std::string v) { return v.replace(2, 1, "G"); });
     },
     false},
};

TEST(ObfuscatedIniReader, DamagedValuesAreInvisible) {
    for (const Damage& damage : kDamages) {
        IniTestFile file;
        const std::string original = "[Config]\r\n" + scrambledLines(L"Idx", 1234);
        file.setText(damage.edit(original));
        EXPECT_EQ(loadedInt(file, L"Config", L"Idx").has_value(), damage.readable) << damage.name;
        if (damage.readable) {
            EXPECT_EQ(loadedInt(file, L"Config", L"Idx"), 1234) << damage.name;
        }
    }
}

TEST(ObfuscatedIniReader, HeaderLinesThatAreNotHeadersStayPlainEntries) {
    IniTestFile file;
    const std::string lines = scrambledLines(L"Idx", 1);
    const std::string shortHeader = lineValue(lines, "_Idx")->substr(0, 73);
    file.setText("[Config]\r\n_Idx=" + shortHeader + "\r\nIdx=" + *lineValue(lines, "Idx") + "\r\n");
    const auto section = loadedSection(file, L"Config");
    EXPECT_EQ(section.size(), 2u);
    EXPECT_EQ(section.at(L"_Idx"), std::wstring(shortHeader.begin(), shortHeader.end()));
}

TEST(ObfuscatedIniReader, ALongLineIsParsedInPiecesOf1023Bytes) {
    IniTestFile file;
    const std::string first = "Long=" + std::string(1018, 'x'); // 1023 bytes
    const std::string rest = "Tail=" + std::string(1500 - 1023 - 5, 'y');
    file.setText("[Config]\r\n" + first + rest + "\r\n");
    const auto section = loadedSection(file, L"Config");
    EXPECT_EQ(section.size(), 2u);
    EXPECT_EQ(section.at(L"Long"), std::wstring(1018, L'x'));
    EXPECT_EQ(section.at(L"Tail"), std::wstring(1500 - 1023 - 5, L'y'));
}

TEST(ObfuscatedIniReader, FailuresToOpenOrWrite) {
    // Not a file: the path is forgotten, writes fail.
    CObfuscatedIniReader folder;
    EXPECT_FALSE(folder.Load(L"C:\\ProgramData"));
    EXPECT_FALSE(folder.SetInt(L"Config", L"Idx", 1));
    EXPECT_FALSE(folder.SetString(L"Config", L"Name", L"x"));

    CObfuscatedIniReader empty;
    EXPECT_FALSE(empty.Load(L""));
    EXPECT_FALSE(empty.SetInt(L"Config", L"Idx", 1));

    // A missing folder: the write fails and the cache is not changed.
    CObfuscatedIniReader missing;
    EXPECT_FALSE(missing.Load(L"C:\\ProgramData\\NoSuchFolder\\log.ini"));
    EXPECT_FALSE(missing.SetInt(L"Config", L"Idx", 1));
    int value = 0;
    EXPECT_FALSE(missing.GetInt(L"Config", L"Idx", value));
}

TEST(ObfuscatedIniReader, CodecErrors) {
    const BYTE plain[4] = {1, 2, 3, 4};
    BYTE data[4];
    Tembra::ObfuscatedIniValueHeader header{};
    EXPECT_EQ(CObfuscatedIniReader::encodeValue(plain, 4, 4, data, 3, header),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CObfuscatedIniReader::encodeValue(plain, 0, 4, data, 4, header), 6000u);
    ASSERT_EQ(CObfuscatedIniReader::encodeValue(plain, 4, 4, data, 4, header), 0u);

    BYTE out[4];
    EXPECT_EQ(CObfuscatedIniReader::decodeValue(data, 4, nullptr, 0, header), 0u);
    EXPECT_EQ(CObfuscatedIniReader::decodeValue(data, 4, out, 3, header),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(CObfuscatedIniReader::decodeValue(data, 3, out, 4, header),
              static_cast<DWORD>(ERROR_INVALID_DATA));
    ASSERT_EQ(CObfuscatedIniReader::decodeValue(data, 4, out, 4, header), 0u);
    EXPECT_EQ(0, std::memcmp(out, plain, 4));
    // Scrambled with the INI key text: a fresh context gives the same bytes every time.
    BYTE again[4];
    Tembra::ObfuscatedIniValueHeader second{};
    ASSERT_EQ(CObfuscatedIniReader::encodeValue(plain, 4, 4, again, 4, second), 0u);
    EXPECT_EQ(0, std::memcmp(again, data, 4));
    EXPECT_NE(0, std::memcmp(data, plain, 4));
}

} // namespace
