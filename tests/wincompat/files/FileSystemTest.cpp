#include "wincompat/testing.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"
#include "wincompat/handleapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = L"C:\\Tests\\" +
                 std::wstring(info->name(), info->name() + std::char_traits<char>::length(info->name()));
        hostFolder = wincompat::machineRoot() / "drive_c" / "Tests" / info->name();
        fs::create_directories(hostFolder);
    }

    std::wstring path(const std::wstring& name) const { return folder + L"\\" + name; }
    fs::path host(const std::string& name) const { return hostFolder / name; }

    void writeHostFile(const std::string& name, const std::string& text = "data") const {
        std::ofstream(host(name), std::ios::binary) << text;
    }

    std::set<std::wstring> find(const std::wstring& pattern) const {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW data{};
        HANDLE handle = FindFirstFileW(pattern.c_str(), &data);
        if (handle == INVALID_HANDLE_VALUE)
            return names;
        do
            names.insert(data.cFileName);
        while (FindNextFileW(handle, &data));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(handle));
        return names;
    }

    std::wstring folder;
    fs::path hostFolder;
};

TEST_F(FileSystem, AFileCreatedInOneCaseIsFoundInAnother) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Foo", nullptr));
    HANDLE file = CreateFileW(L"C:\\Foo\\Bar.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
    CloseHandle(file);

    EXPECT_EQ(GetFileAttributesW(L"c:\\foo\\BAR.TXT"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(fs::is_regular_file(wincompat::machineRoot() / "drive_c" / "Foo" / "Bar.txt"));
    file = CreateFileW(L"c:/FOO//bar.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    CloseHandle(file);

    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(L"C:\\FOO\\BAR.TXT", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"Bar.txt"); // the name as it is on disk
    EXPECT_EQ(data.nFileSizeLow, 5u);
    FindClose(find);
}

TEST_F(FileSystem, AttributesAndTheirErrors) {
    writeHostFile("file.txt");
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW((folder + L"\\").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(L"C:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    const struct {
        std::wstring path;
        DWORD error;
    } failures[] = {
        {path(L"missing.txt"), ERROR_FILE_NOT_FOUND},     {path(L"missing\\file.txt"), ERROR_PATH_NOT_FOUND},
        {path(L"file.txt\\below"), ERROR_PATH_NOT_FOUND}, {L"D:\\anything", ERROR_PATH_NOT_FOUND},
        {path(L"bad|name"), ERROR_INVALID_NAME},
    };
    for (const auto& failure : failures) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(failure.path.c_str()), INVALID_FILE_ATTRIBUTES)
            << fs::path(failure.path);
        EXPECT_EQ(GetLastError(), failure.error) << fs::path(failure.path);
    }

    ASSERT_TRUE(SetFileAttributesW(path(L"file.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(path(L"FILE.TXT").c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(fs::status(host("file.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
    ASSERT_TRUE(SetFileAttributesW(path(L"file.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(path(L"file.txt").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(SetFileAttributesW(path(L"missing").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileSystem, FoldersAreCreatedAndRemovedWithWindowsCodes) {
    ASSERT_TRUE(CreateDirectoryW(path(L"New").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(host("New")));
    EXPECT_FALSE(CreateDirectoryW(path(L"NEW").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(path(L"new\\").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(path(L"a\\b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    writeHostFile("plain");
    EXPECT_FALSE(CreateDirectoryW(path(L"plain").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    writeHostFile("New/inside");
    EXPECT_FALSE(RemoveDirectoryW(path(L"New").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryW(path(L"plain").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(RemoveDirectoryW(path(L"gone").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(DeleteFileW(path(L"new\\INSIDE").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(path(L"new").c_str()));
    EXPECT_FALSE(fs::exists(host("New")));
}

TEST_F(FileSystem, ReadOnlyFilesAndFoldersResistDeletion) {
    writeHostFile("locked.txt");
    ASSERT_TRUE(SetFileAttributesW(path(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeleteFileW(path(L"locked.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(fs::exists(host("locked.txt")));
    EXPECT_EQ(CreateFileW(path(L"locked.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE reader =
        CreateFileW(path(L"locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    ASSERT_TRUE(SetFileAttributesW(path(L"locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(path(L"locked.txt").c_str()));

    fs::create_directory(host("sub"));
    EXPECT_FALSE(DeleteFileW(path(L"sub").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesW(path(L"sub").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(RemoveDirectoryW(path(L"sub").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesW(path(L"sub").c_str(), FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(RemoveDirectoryW(path(L"sub").c_str()));
    EXPECT_FALSE(DeleteFileW(path(L"sub").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileSystem, LinksAreRemovedAndNeverTheirTargets) {
    fs::create_directory(host("target"));
    writeHostFile("target/keep.txt");
    fs::create_directory_symlink(host("target"), host("dirlink"));
    fs::create_symlink(host("target/keep.txt"), host("filelink"));

    const DWORD dirAttributes = GetFileAttributesW(path(L"dirlink").c_str());
    EXPECT_EQ(dirAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(GetFileAttributesW(path(L"filelink").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesW(path(L"dirlink\\keep.txt").c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

    EXPECT_TRUE(DeleteFileW(path(L"filelink").c_str()));
    EXPECT_TRUE(DeleteFileW(path(L"dirlink").c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(host("dirlink"))));
    EXPECT_TRUE(fs::exists(host("target/keep.txt")));

    fs::create_directory_symlink(host("target"), host("dirlink2"));
    EXPECT_TRUE(
        RemoveDirectoryW(path(L"dirlink2").c_str())); // not empty through the link, yet only the link goes
    EXPECT_TRUE(fs::exists(host("target/keep.txt")));
}

TEST_F(FileSystem, FindFirstFileListsMatchesWithDotEntries) {
    for (const char* name : {"a.txt", "B.TXT", "c.log", "noext", "ab.txt"})
        writeHostFile(name);
    fs::create_directory(host("Sub.dir"));

    using Names = std::set<std::wstring>;
    EXPECT_EQ(find(path(L"*")),
              (Names{L".", L"..", L"a.txt", L"B.TXT", L"c.log", L"noext", L"ab.txt", L"Sub.dir"}));
    EXPECT_EQ(find(path(L"*.*")), find(path(L"*")));
    EXPECT_EQ(find(path(L"*.txt")), (Names{L"a.txt", L"B.TXT", L"ab.txt"}));
    EXPECT_EQ(find(path(L"?.txt")), (Names{L"a.txt", L"B.TXT"}));
    EXPECT_EQ(find(path(L"a?.txt")), (Names{L"a.txt", L"ab.txt"}));
    EXPECT_EQ(find(path(L"*.")), (Names{L".", L"..", L"noext"}));
    EXPECT_EQ(find(path(L"sub.*")), (Names{L"Sub.dir"}));

    // In listing order "." and ".." come first, then the names without regard to case.
    WIN32_FIND_DATAW data{};
    HANDLE handle = FindFirstFileW(path(L"*").c_str(), &data);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> order{data.cFileName};
    std::vector<DWORD> attributes{data.dwFileAttributes};
    while (FindNextFileW(handle, &data)) {
        order.push_back(data.cFileName);
        attributes.push_back(data.dwFileAttributes);
    }
    FindClose(handle);
    EXPECT_EQ(order, (std::vector<std::wstring>{L".", L"..", L"a.txt", L"ab.txt", L"B.TXT", L"c.log",
                                                L"noext", L"Sub.dir"}));
    EXPECT_EQ(attributes[0], static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(attributes[7], static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(attributes[2], static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(FileSystem, FindFirstFileFailures) {
    WIN32_FIND_DATAW data{};
    const struct {
        std::wstring pattern;
        DWORD error;
    } failures[] = {
        {path(L"*.none"), ERROR_FILE_NOT_FOUND},
        {path(L"missing.txt"), ERROR_FILE_NOT_FOUND},
        {path(L"nofolder\\*"), ERROR_PATH_NOT_FOUND},
        {folder + L"\\", ERROR_FILE_NOT_FOUND},
        {L"Q:\\*", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& failure : failures) {
        SetLastError(0);
        EXPECT_EQ(FindFirstFileW(failure.pattern.c_str(), &data), INVALID_HANDLE_VALUE)
            << fs::path(failure.pattern);
        EXPECT_EQ(GetLastError(), failure.error) << fs::path(failure.pattern);
    }
    EXPECT_FALSE(FindNextFileW(nullptr, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(nullptr));
}

TEST_F(FileSystem, TheDriveRootHasNoDotEntries) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data{};
    HANDLE handle = FindFirstFileW(L"C:\\*", &data);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    do
        names.insert(data.cFileName);
    while (FindNextFileW(handle, &data));
    FindClose(handle);
    EXPECT_FALSE(names.contains(L"."));
    EXPECT_FALSE(names.contains(L".."));
    EXPECT_TRUE(names.contains(L"Windows"));
    EXPECT_TRUE(names.contains(L"Program Files (x86)"));
}

TEST_F(FileSystem, FileHandlesFollowTheCreationDispositions) {
    const std::wstring file = path(L"data.bin");
    EXPECT_EQ(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(
        CreateFileW(path(L"no\\data.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buffer[32] = {};
    ASSERT_TRUE(ReadFile(h, buffer, 3, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "234");
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 4u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_END), 10u);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr)); // at the end: success, nothing read
    EXPECT_EQ(n, 0u);
    DWORD sizeHigh = 7;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 10u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));

    EXPECT_EQ(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(FlushFileBuffers(h));
    CloseHandle(h);

    h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u); // emptied
    EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);

    h = CreateFileW(path(L"fresh.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(h);
    EXPECT_EQ(
        CreateFileW(path(L"nothing.bin").c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFileW(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    h = CreateFileW(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                    nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr)); // closed
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileSystem, AppendAccessWritesAtTheEndAndSeeksMoveLaterWrites) {
    writeHostFile("log.txt", "first\n");
    HANDLE appender = CreateFileW(path(L"log.txt").c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(appender, INVALID_HANDLE_VALUE);
    HANDLE writer = CreateFileW(path(L"log.txt").c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(appender, "second\n", 7, &n, nullptr));
    SetFilePointer(writer, 0, nullptr, FILE_END);
    ASSERT_TRUE(WriteFile(writer, "third\n", 6, &n, nullptr));
    ASSERT_TRUE(WriteFile(appender, "fourth\n", 7, &n, nullptr));
    CloseHandle(appender);
    CloseHandle(writer);
    std::ifstream in(host("log.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "first\nsecond\nthird\nfourth\n");
}

TEST_F(FileSystem, MovingAndCopying) {
    writeHostFile("one", "1");
    writeHostFile("two", "2");
    EXPECT_FALSE(MoveFileW(path(L"one").c_str(), path(L"TWO").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(MoveFileW(path(L"none").c_str(), path(L"x").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(MoveFileW(path(L"one").c_str(), path(L"nofolder\\x").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ASSERT_TRUE(MoveFileExW(path(L"ONE").c_str(), path(L"two").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(fs::exists(host("one")));
    EXPECT_EQ(std::ifstream(host("two")).get(), '1');
    ASSERT_TRUE(MoveFileW(path(L"two").c_str(), path(L"Three").c_str()));
    EXPECT_TRUE(fs::exists(host("Three")));
    ASSERT_TRUE(MoveFileW(path(L"three").c_str(), path(L"THREE").c_str())); // a change of case only
    EXPECT_TRUE(fs::exists(host("THREE")));
    EXPECT_FALSE(fs::exists(host("Three")));
    // A deletion at the next restart is only recorded (tests/wincompat/pendingrename): the file stays.
    EXPECT_TRUE(MoveFileExW(path(L"THREE").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(fs::exists(host("THREE")));

    ASSERT_TRUE(CopyFileW(path(L"three").c_str(), path(L"copy").c_str(), TRUE));
    EXPECT_EQ(std::ifstream(host("copy")).get(), '1');
    EXPECT_FALSE(CopyFileW(path(L"three").c_str(), path(L"copy").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileW(path(L"three").c_str(), path(L"copy").c_str(), FALSE));
}

TEST_F(FileSystem, CurrentFolderAndFullPaths) {
    const fs::path before = fs::current_path();
    fs::current_path(hostFolder);
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    EXPECT_EQ(std::wstring(buffer), folder);
    EXPECT_EQ(length, folder.size());
    EXPECT_EQ(GetCurrentDirectoryW(3, buffer), folder.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), folder.size() + 1);

    const struct {
        const wchar_t* in;
        std::wstring out;
    } cases[] = {
        {L"x.txt", folder + L"\\x.txt"},
        {L"..\\x.txt", L"C:\\Tests\\x.txt"},
        {L"\\x\\.\\y\\..\\z", L"C:\\x\\z"},
        {L"C:/a//b/", L"C:\\a\\b\\"},
        {L"\\\\?\\C:\\a\\b", L"C:\\a\\b"},
        {L"d:\\A\\B", L"D:\\A\\B"},
        {L"C:\\..", L"C:\\"},
    };
    for (const auto& c : cases) {
        LPWSTR part = nullptr;
        const DWORD n = GetFullPathNameW(c.in, MAX_PATH, buffer, &part);
        EXPECT_EQ(std::wstring(buffer), c.out) << fs::path(c.in);
        EXPECT_EQ(n, c.out.size());
        const auto slash = c.out.rfind(L'\\');
        if (slash + 1 == c.out.size())
            EXPECT_EQ(part, nullptr);
        else
            EXPECT_EQ(part, buffer + slash + 1);
    }
    EXPECT_EQ(GetFullPathNameW(L"x", 2, buffer, nullptr), folder.size() + 3);

    EXPECT_TRUE(SetCurrentDirectoryW(L"c:\\windows"));
    EXPECT_EQ(fs::current_path(), wincompat::machineRoot() / "drive_c" / "Windows");
    EXPECT_FALSE(SetCurrentDirectoryW(L"C:\\nowhere\\at\\all"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    fs::current_path(before);
}

TEST_F(FileSystem, PathTexts) {
    const struct {
        const wchar_t* in;
        const wchar_t* name;
    } names[] = {
        {L"C:\\a\\b.txt", L"b.txt"}, {L"b.txt", L"b.txt"}, {L"C:\\a\\b\\", L"b\\"},
        {L"C:\\", L"C:\\"},          {L"C:x", L"x"},       {L"a/b", L"b"},
    };
    for (const auto& c : names)
        EXPECT_STREQ(PathFindFileNameW(c.in), c.name) << fs::path(c.in);
    EXPECT_EQ(PathFindFileNameW(nullptr), nullptr);

    wchar_t buffer[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    EXPECT_EQ(std::wstring(buffer), L"C:\\Users\\user\\AppData\\Local\\Temp\\");
    EXPECT_EQ(length, std::wstring(buffer).size());
    EXPECT_EQ(GetFileAttributesW(buffer), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    writeHostFile("Long Name.txt");
    const std::wstring file = path(L"Long Name.txt");
    EXPECT_EQ(GetLongPathNameW(file.c_str(), buffer, MAX_PATH), file.size());
    EXPECT_EQ(std::wstring(buffer), file);
    EXPECT_EQ(GetLongPathNameW(file.c_str(), buffer, 4), file.size() + 1);
    EXPECT_EQ(GetLongPathNameW(path(L"none").c_str(), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileSystem, ChangeNotificationIsNotOffered) {
    DWORD returned = 0;
    char buffer[64];
    EXPECT_FALSE(ReadDirectoryChangesW(nullptr, buffer, sizeof buffer, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                                       &returned, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_FALSE(CancelIoEx(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

} // namespace
