#include "foundation/platform/PathAPI.h"

#include "test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path machineDriveC() {
    return tova::test::testMachineRoot() / "drive_c";
}

std::string hostContent(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

TEST(PathAPI, WritesTheTextUpToItsFirstNulAndALineEnd) {
    fs::create_directories(machineDriveC() / "data");
    Ostrel::PathAPI api;
    EXPECT_TRUE(api.writeStringToFile(L"C:\\data\\out.txt", std::wstring(L"first\0hidden", 12)));
    EXPECT_EQ(hostContent(machineDriveC() / "data" / "out.txt"), "first\r\n") << "a text-mode stream";

    EXPECT_TRUE(api.writeStringToFile(L"C:\\data\\out.txt", L"second")) << "the file is emptied first";
    EXPECT_EQ(hostContent(machineDriveC() / "data" / "out.txt"), "second\r\n");
}

TEST(PathAPI, ReadsAWholeFileBack) {
    fs::create_directories(machineDriveC() / "data");
    std::ofstream(machineDriveC() / "data" / "plain.txt", std::ios::binary) << "line one\nline two";
    Ostrel::PathAPI api;
    std::wstring text = L"old content that is longer than the file";
    EXPECT_TRUE(api.readFileToString(L"C:\\DATA\\PLAIN.TXT", text));
    EXPECT_EQ(text, L"line one\nline two");
}

TEST(PathAPI, ReadingInTextModeLeavesOneNulPerLineEndAtTheEnd) {
    fs::create_directories(machineDriveC() / "data");
    Ostrel::PathAPI api;
    ASSERT_TRUE(api.writeStringToFile(L"C:\\data\\round.txt", L"line one\nline two"));
    std::wstring text;
    EXPECT_TRUE(api.readFileToString(L"C:\\data\\round.txt", text));
    EXPECT_EQ(text, std::wstring(L"line one\nline two\n\0\0", 20));
}

TEST(PathAPI, OneByteIsOneCharacterAsInTheCLocaleOfAWideStream) {
    fs::create_directories(machineDriveC() / "data");
    std::ofstream(machineDriveC() / "data" / "latin.txt", std::ios::binary) << "caf\xe9\r\n\xff";
    Ostrel::PathAPI api;
    std::wstring text;
    EXPECT_TRUE(api.readFileToString(L"C:\\data\\latin.txt", text));
    EXPECT_EQ(text, std::wstring(L"caf\u00e9\n\u00ff\0", 7));

    // A character above 255 cannot be written: the writing stops there, before the line end, and the
    // outcome of the writing is not reported.
    EXPECT_TRUE(api.writeStringToFile(L"C:\\data\\latin.txt", L"na\u00efve \u20ac rest"));
    EXPECT_EQ(hostContent(machineDriveC() / "data" / "latin.txt"), "na\xefve ");
}

TEST(PathAPI, ReadsAnEmptyFileAsAnEmptyText) {
    fs::create_directories(machineDriveC() / "data");
    std::ofstream(machineDriveC() / "data" / "empty.txt");
    Ostrel::PathAPI api;
    std::wstring text = L"old";
    EXPECT_TRUE(api.readFileToString(L"C:\\data\\empty.txt", text));
    EXPECT_EQ(text, L"");
}

TEST(PathAPI, AFileThatCannotBeOpenedIsReportedAndLeavesTheTextAlone) {
    Ostrel::PathAPI api;
    std::wstring text = L"unchanged";
    EXPECT_FALSE(api.readFileToString(L"C:\\missing\\file.txt", text));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_FALSE(api.writeStringToFile(L"C:\\missing\\file.txt", L"text"));
    EXPECT_FALSE(fs::exists(machineDriveC() / "missing"));
}

} // namespace
