// The version record: its encoding, and finding it in ELF files and plain resource files.
#include "internal/version_resource.h"

#include "test_machine.h"
#include "wincompat/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace wincompat {
namespace {

const std::filesystem::path kProgramDir = TOVA_TEST_PROGRAM_DIR;

VersionRecord sampleRecord() {
    VersionRecord record;
    record.fileVersionMS = 0x00020001;
    record.fileVersionLS = 0x00000007;
    record.productVersionMS = 0x00020001;
    record.productVersionLS = 0xFFFF0000;
    record.fileType = 2;
    record.translations = {{0x0407, 0x04E4}, {0x0409, 0x04B0}};
    record.tables = {
        {{0x0407, 0x04E4}, {{L"ProductName", L"Tova Pr\u00fcfung \U0001F600"}, {L"Comments", L""}}},
        {{0x0409, 0x04B0}, {{L"FileVersion", L"2.1.0.7"}}}};
    return record;
}

void expectSame(const VersionRecord& actual, const VersionRecord& expected) {
    EXPECT_EQ(actual.fileVersionMS, expected.fileVersionMS);
    EXPECT_EQ(actual.fileVersionLS, expected.fileVersionLS);
    EXPECT_EQ(actual.productVersionMS, expected.productVersionMS);
    EXPECT_EQ(actual.productVersionLS, expected.productVersionLS);
    EXPECT_EQ(actual.fileFlagsMask, expected.fileFlagsMask);
    EXPECT_EQ(actual.fileFlags, expected.fileFlags);
    EXPECT_EQ(actual.fileOS, expected.fileOS);
    EXPECT_EQ(actual.fileType, expected.fileType);
    EXPECT_EQ(actual.fileSubtype, expected.fileSubtype);
    EXPECT_EQ(actual.translations, expected.translations);
    ASSERT_EQ(actual.tables.size(), expected.tables.size());
    for (std::size_t i = 0; i < expected.tables.size(); ++i) {
        EXPECT_EQ(actual.tables[i].translation, expected.tables[i].translation) << "table " << i;
        EXPECT_EQ(actual.tables[i].strings, expected.tables[i].strings) << "table " << i;
    }
}

std::vector<char> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& file, const std::vector<char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(VersionRecord, RoundTripsThroughItsEncoding) {
    const auto bytes = encodeVersionRecord(sampleRecord());
    const auto decoded = decodeVersionRecord(bytes);
    ASSERT_TRUE(decoded);
    expectSame(*decoded, sampleRecord());

    const auto empty = decodeVersionRecord(encodeVersionRecord(VersionRecord{}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->translations.empty());
    EXPECT_TRUE(empty->tables.empty());
}

TEST(VersionRecord, EncodingStartsWithMagicAndSize) {
    const auto bytes = encodeVersionRecord(sampleRecord());
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_TRUE(std::equal(std::begin(kVersionRecordMagic), std::end(kVersionRecordMagic),
                           reinterpret_cast<const char*>(bytes.data())));
    const auto size = std::to_integer<DWORD>(bytes[8]) | std::to_integer<DWORD>(bytes[9]) << 8 |
                      std::to_integer<DWORD>(bytes[10]) << 16 | std::to_integer<DWORD>(bytes[11]) << 24;
    EXPECT_EQ(size, bytes.size());
}

TEST(VersionRecord, DecodeRejectsDamagedRecordsAndIgnoresTrailingBytes) {
    auto bytes = encodeVersionRecord(sampleRecord());
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(decodeVersionRecord(std::span(bytes).first(length)))
            << "prefix of " << length << " bytes";

    auto padded = bytes;
    padded.resize(bytes.size() + 16, std::byte{0});
    EXPECT_TRUE(decodeVersionRecord(padded));

    auto badMagic = bytes;
    badMagic[0] = std::byte{'X'};
    EXPECT_FALSE(decodeVersionRecord(badMagic));

    // A size that claims less than the contents (a string would run past the record's end).
    auto shortSize = bytes;
    shortSize[8] = static_cast<std::byte>(std::to_integer<unsigned>(shortSize[8]) - 1);
    EXPECT_FALSE(decodeVersionRecord(shortSize));

    // A string length beyond the record: the first name's length follows the header (12 bytes), the
    // fixed information (36), both counts (8) and the table's translation and string count (8).
    VersionRecord oneString;
    oneString.tables = {{{0x0409, 0x04B0}, {{L"Name", L"Value"}}}};
    auto longText = encodeVersionRecord(oneString);
    ASSERT_EQ(std::to_integer<int>(longText[64]), 4);
    longText[64] = std::byte{0xFF};
    EXPECT_FALSE(decodeVersionRecord(longText));
}

TEST(VersionRecord, ReadsThePlainResourceFile) {
    const auto file = tova::test::testMachineRoot() / "plain.dll";
    ASSERT_TRUE(writeVersionRecordFile(file, sampleRecord()));
    const auto read = readVersionRecord(file);
    ASSERT_TRUE(read.record) << read.error;
    expectSame(*read.record, sampleRecord());
    // Rewriting replaces the file as a whole and leaves no temporary behind.
    ASSERT_TRUE(writeVersionRecordFile(file, VersionRecord{}));
    ASSERT_TRUE(readVersionRecord(file).record);
    EXPECT_TRUE(readVersionRecord(file).record->tables.empty());
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(VersionRecord, ReadsTheSectionTheBuildWrote) {
    const auto read = readVersionRecord(kProgramDir / "version_resource_program");
    ASSERT_TRUE(read.record) << read.error;
    VersionRecord expected;
    expected.fileVersionMS = 0x00020001;
    expected.fileVersionLS = 0x00000007;
    expected.productVersionMS = 0x00020001;
    expected.productVersionLS = 0xFFFF0000;
    expected.fileType = 1;
    expected.translations = {{0x0407, 0x04E4}, {0x0409, 0x04B0}};
    expected.tables = {
        {{0x0407, 0x04E4}, {{L"ProductName", L"Tova Pr\u00fcfung"}, {L"Comments", L""}}},
        {{0x0409, 0x04B0},
         {{L"ProductName", L"Tova Test"}, {L"FileVersion", L"2.1.0.7"}, {L"LegalCopyright", L"a=b: c"}}},
        {{0x0411, 0x04B0}, {{L"FileVersion", L"9.9.9.9"}}},
    };
    expectSame(*read.record, expected);
}

TEST(VersionRecord, ReportsWhyThereIsNoRecord) {
    const auto root = tova::test::testMachineRoot();
    EXPECT_EQ(readVersionRecord(kProgramDir / "version_plain_program").error,
              DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND});
    EXPECT_EQ(readVersionRecord(root / "missing.dll").error, DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(readVersionRecord(root).error, DWORD{ERROR_ACCESS_DENIED});

    writeFile(root / "text.txt", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(readVersionRecord(root / "text.txt").error, DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND});
    writeFile(root / "empty.dll", {});
    EXPECT_EQ(readVersionRecord(root / "empty.dll").error, DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND});
}

TEST(VersionRecord, DamagedOrCutElfFilesGiveNoRecord) {
    const auto root = tova::test::testMachineRoot();
    const auto program = readFile(kProgramDir / "version_resource_program");
    ASSERT_FALSE(program.empty());

    // The section is there but its record is damaged. The magic may also stand in the program's own
    // constants, so the record is the occurrence that decodes.
    auto damaged = program;
    const std::string magic(std::begin(kVersionRecordMagic), std::end(kVersionRecordMagic));
    auto at = damaged.begin();
    while ((at = std::search(at, damaged.end(), magic.begin(), magic.end())) != damaged.end()) {
        const auto offset = static_cast<std::size_t>(at - damaged.begin());
        if (decodeVersionRecord(std::as_bytes(std::span(damaged)).subspan(offset)))
            break;
        ++at;
    }
    ASSERT_NE(at, damaged.end());
    *at = 'X';
    writeFile(root / "damaged", damaged);
    EXPECT_EQ(readVersionRecord(root / "damaged").error, DWORD{ERROR_INVALID_DATA});

    // Cut files lose their section headers (at the end of the file) or their header.
    for (const std::size_t length : {program.size() / 2, std::size_t{64}, std::size_t{20}}) {
        writeFile(root / "cut",
                  std::vector<char>(program.begin(), program.begin() + static_cast<long>(length)));
        const auto read = readVersionRecord(root / "cut");
        EXPECT_FALSE(read.record) << length;
        EXPECT_EQ(read.error, DWORD{ERROR_RESOURCE_TYPE_NOT_FOUND}) << length;
    }
}

} // namespace
} // namespace wincompat
