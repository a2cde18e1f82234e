#include "wincompat/testing.h"

#include "wincompat/crt.h"
#include "wincompat/fileapi.h"
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class CrtFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = info->name();
        folder = L"C:\\Crt\\" + std::wstring(name.begin(), name.end());
        hostFolder = wincompat::machineRoot() / "drive_c" / "Crt" / name;
        fs::create_directories(hostFolder);
    }

    std::wstring path(const std::wstring& name) const { return folder + L"\\" + name; }
    fs::path host(const std::string& name) const { return hostFolder / name; }

    std::string bytesOf(const std::string& name) const {
        std::ifstream in(host(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void writeBytes(const std::string& name, const std::string& bytes) const {
        std::ofstream(host(name), std::ios::binary) << bytes;
    }

    std::wstring folder;
    fs::path hostFolder;
};

TEST_F(CrtFile, StatReportsWindowsModes) {
    writeBytes("Tool.EXE", "12345");
    writeBytes("data.txt", "123");
    struct _stat64 st {};
    ASSERT_EQ(_wstat64(path(L"data.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFREG);
    EXPECT_EQ(st.st_mode & 0777, 0666);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_EQ(st.st_dev, 2u); // drive C
    EXPECT_GT(st.st_mtime, 1600000000);
    ASSERT_EQ(_wstat64(path(L"tool.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777);
    ASSERT_EQ(_wstat64(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFDIR);
    ASSERT_TRUE(SetFileAttributesW(path(L"data.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(_wstat64(path(L"data.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444);
    errno = 0;
    EXPECT_EQ(_wstat64(path(L"missing").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtFile, TextModeTurnsLineEndsBothWays) {
    FILE* file = _wfsopen(path(L"text.txt").c_str(), L"w", _SH_DENYNO);
    ASSERT_NE(file, nullptr);
    std::fputs("one\ntwo\n", file);
    std::fclose(file);
    EXPECT_EQ(bytesOf("text.txt"), "one\r\ntwo\r\n");

    writeBytes("mixed.txt", "a\r\nb\rc\n\r\r\nd");
    file = _wfsopen(path(L"MIXED.txt").c_str(), L"rt", _SH_DENYNO);
    ASSERT_NE(file, nullptr);
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    EXPECT_EQ(std::string(buffer, n), "a\nb\rc\n\r\nd");
    std::fclose(file);

    file = _wfsopen(path(L"mixed.txt").c_str(), L"rb", _SH_DENYNO);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 11u);
    std::fclose(file);
}

TEST_F(CrtFile, LineEndsSplitAcrossReadsAreStillJoined) {
    // Lines long enough that CR and LF fall on both sides of the stream's buffer boundaries.
    std::string raw, expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string line(i % 37, 'x');
        raw += line + "\r\n";
        expected += line + "\n";
    }
    writeBytes("long.txt", raw);
    FILE* file = nullptr;
    ASSERT_EQ(_wfopen_s(&file, path(L"long.txt").c_str(), L"r"), 0);
    std::string text;
    char buffer[100];
    while (std::fgets(buffer, sizeof buffer, file))
        text += buffer;
    std::fclose(file);
    EXPECT_EQ(text, expected);
}

TEST_F(CrtFile, OpenFailuresSetErrno) {
    FILE* file = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(_wfopen_s(&file, path(L"missing.txt").c_str(), L"r"), ENOENT);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(_wfopen_s(&file, path(L"nofolder\\x.txt").c_str(), L"w"), ENOENT);
    EXPECT_EQ(_wfopen_s(&file, path(L"x.txt").c_str(), L"q"), EINVAL);
    EXPECT_EQ(_wfopen_s(&file, folder.c_str(), L"r"), EACCES);
    writeBytes("ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(path(L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(_wfopen_s(&file, path(L"ro.txt").c_str(), L"a"), EACCES);
    ASSERT_EQ(_wfopen_s(&file, path(L"ro.txt").c_str(), L"r"), 0);
    std::fclose(file);
    errno = 0;
    EXPECT_EQ(_wfsopen(path(L"missing.txt").c_str(), L"rb", _SH_DENYNO), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(CrtFile, OpenFailuresLeaveTheLastErrorOfTheOpen) {
    FILE* file = nullptr;
    const std::pair<std::wstring, DWORD> cases[] = {
        {path(L"missing.txt"), ERROR_FILE_NOT_FOUND},
        {path(L"bad?name.png"), ERROR_INVALID_NAME},
        {folder, ERROR_ACCESS_DENIED},
    };
    for (const auto& [name, expected] : cases) {
        SetLastError(0);
        EXPECT_NE(_wfopen_s(&file, name.c_str(), L"r"), 0);
        EXPECT_EQ(GetLastError(), expected) << std::string(name.begin(), name.end());
    }
}

} // namespace
