#include "foundation/platform/FileHelpers.h"

#include "test_machine.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path driveC() {
    return tova::test::testMachineRoot() / "drive_c";
}

void makeFile(const fs::path& path, const std::string& content = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

TEST(FileTests, TellFilesFromFoldersAndMissingEntries) {
    makeFile(driveC() / "tests" / "file.txt");
    struct Case {
        const wchar_t* path;
        bool directory, file, regular;
    };
    const Case cases[] = {
        {L"C:\\tests", true, false, false},
        {L"C:\\TESTS\\FILE.TXT", false, true, true},
        {L"C:\\tests\\missing.txt", false, false, false},
        {L"", false, false, false},
        {nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : L"(null)");
        EXPECT_EQ(Tembra::DirectoryExists(c.path), c.directory);
        EXPECT_EQ(Tembra::FileExists(c.path), c.file);
        EXPECT_EQ(Tembra::IsRegularFile(c.path), c.regular);
    }
}

TEST(CreateDirectoryTree, AnExistingFolderIsSuccessWithAlreadyExists) {
    DWORD error = 0;
    EXPECT_TRUE(Tembra::CreateDirectoryTree(L"C:\\Windows", &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(CreateDirectoryTree, CreatesEveryMissingFolder) {
    DWORD error = 99;
    EXPECT_TRUE(Tembra::CreateDirectoryTree(L"C:\\one\\two\\three", &error));
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(fs::is_directory(driveC() / "one" / "two" / "three"));

    EXPECT_TRUE(Tembra::CreateDirectoryTree(L"C:\\one\\four\\", &error)) << "a trailing separator";
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(fs::is_directory(driveC() / "one" / "four"));

    EXPECT_TRUE(Tembra::CreateDirectoryTree(L"\\\\?\\C:\\long\\form", &error));
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(fs::is_directory(driveC() / "long" / "form"));
}

TEST(CreateDirectoryTree, PlacesRelativePathsAsTheSystemDoes) {
    fs::create_directories(driveC() / "work");
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\work"));
    struct Case {
        const wchar_t* path;
        fs::path created;
    };
    // A bare name goes into the current folder; any other relative form under the drive's root.
    const Case cases[] = {
        {L"bare", driveC() / "work" / "bare"},
        {L"\\rooted\\x", driveC() / "rooted" / "x"},
        {L"rel\\sub", driveC() / "rel" / "sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DWORD error = 99;
        EXPECT_TRUE(Tembra::CreateDirectoryTree(c.path, &error));
        EXPECT_EQ(error, 0u);
        EXPECT_TRUE(fs::is_directory(c.created));
    }
    EXPECT_FALSE(fs::exists(driveC() / "work" / "rel"));
}

TEST(CreateDirectoryTree, ReportsWhyItFailed) {
    DWORD error = 0;
    EXPECT_FALSE(Tembra::CreateDirectoryTree(L"", &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Tembra::CreateDirectoryTree(nullptr, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    makeFile(driveC() / "blocker");
    error = 0;
    EXPECT_FALSE(Tembra::CreateDirectoryTree(L"C:\\blocker\\sub", &error))
        << "a file where a folder should be";
    EXPECT_NE(error, 0u);
    EXPECT_NE(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

// Each test works in a folder of its own.
class RemoveTree : public testing::Test {
protected:
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path base = driveC() / name;
    const fs::path tree = base / "tree";
    const std::wstring windowsBase = L"C:\\" + std::wstring(name.begin(), name.end());
    const std::wstring windowsTree = windowsBase + L"\\tree";
};

TEST_F(RemoveTree, RemovesNestedFoldersAndReadOnlyFiles) {
    makeFile(tree / "a.txt");
    makeFile(tree / "nested" / "deeper" / "b.txt");
    makeFile(tree / "nested" / "locked.txt");
    ASSERT_TRUE(SetFileAttributesW((windowsTree + L"\\nested\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(Tembra::RemoveDirectoryTree(windowsTree.c_str()));
    EXPECT_FALSE(fs::exists(tree));
}

TEST_F(RemoveTree, GoesOnPastAFileItCannotDeleteAndKeepsTheFolder) {
    makeFile(tree / "a.txt");
    makeFile(tree / "nested" / "b.txt");
    // A name with a character that Windows paths cannot hold: listed, but no call can delete it.
    makeFile(tree / "stuck?.txt");
    makeFile(tree / "z.txt");

    EXPECT_FALSE(Tembra::RemoveDirectoryTree(windowsTree.c_str()));
    EXPECT_TRUE(fs::exists(tree / "stuck?.txt"));
    EXPECT_FALSE(fs::exists(tree / "a.txt"));
    EXPECT_FALSE(fs::exists(tree / "z.txt"));
    EXPECT_FALSE(fs::exists(tree / "nested"));
}

TEST_F(RemoveTree, RemovesALinkWithoutFollowingItOutOfTheTree) {
    const fs::path outside = base / "outside";
    makeFile(outside / "keep.txt");
    makeFile(outside / "deeper" / "keep.txt");
    makeFile(tree / "a.txt");
    fs::create_directories(tree / "nested");
    fs::create_directory_symlink(outside, tree / "nested" / "link");

    EXPECT_TRUE(Tembra::RemoveDirectoryTree(windowsTree.c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "deeper" / "keep.txt"));
}

TEST_F(RemoveTree, AFolderThatIsALinkIsRemovedAsALink) {
    const fs::path outside = base / "outside";
    makeFile(outside / "keep.txt");
    fs::create_directory_symlink(outside, base / "link");

    EXPECT_TRUE(Tembra::RemoveDirectoryTree((windowsBase + L"\\link").c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "link")));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(RemoveTree, RefusesWhatIsNotAFolder) {
    makeFile(tree / "a.txt");
    const std::wstring file = windowsTree + L"\\a.txt";
    for (const wchar_t* path : {L"", L".", L"..", L"C:\\missing", file.c_str()})
        EXPECT_FALSE(Tembra::RemoveDirectoryTree(path)) << path;
    EXPECT_FALSE(Tembra::RemoveDirectoryTree(nullptr));
    EXPECT_TRUE(fs::exists(tree / "a.txt"));
}

TEST(DeleteFiles, WithoutRecursionDeletesMatchingFilesAndLeavesFolders) {
    const fs::path folder = driveC() / "logs";
    makeFile(folder / "one.log");
    makeFile(folder / "two.LOG");
    makeFile(folder / "keep.txt");
    makeFile(folder / "dir.log" / "inner.log");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\logs\\two.LOG", FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(Tembra::DeleteFiles(L"C:\\logs\\*.log", false));
    EXPECT_FALSE(fs::exists(folder / "one.log"));
    EXPECT_FALSE(fs::exists(folder / "two.LOG"));
    EXPECT_TRUE(fs::exists(folder / "keep.txt"));
    EXPECT_TRUE(fs::exists(folder / "dir.log" / "inner.log"));

    EXPECT_TRUE(Tembra::DeleteFiles(L"C:\\logs\\*.log", true));
    EXPECT_FALSE(fs::exists(folder / "dir.log"));
    EXPECT_TRUE(fs::exists(folder / "keep.txt"));
}

TEST(DeleteFiles, RefusesPatternsWithoutAFolderAndPatternsThatMatchNothing) {
    makeFile(driveC() / "kept" / "one.log");
    for (const wchar_t* pattern : {L"", L".", L"..", L"*.log", L"C:\\kept\\", L"C:\\kept\\*.none"})
        EXPECT_FALSE(Tembra::DeleteFiles(pattern, true)) << pattern;
    EXPECT_FALSE(Tembra::DeleteFiles(nullptr, true));
    EXPECT_TRUE(fs::exists(driveC() / "kept" / "one.log"));
}

TEST(SplitModulePath, SplitsTheProgramPathAtItsLastSeparator) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::wstring full(path, length);

    std::wstring folder, name;
    ASSERT_TRUE(Tembra::SplitModulePath(nullptr, folder, name));
    EXPECT_EQ(name, L"test_foundation_platform");
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), L'\\');
    EXPECT_EQ(folder + L"\\" + name, full);
}

TEST(SplitModulePath, FailsWhenTheModulePathCannotBeRead) {
    std::wstring folder = L"unchanged", name = L"unchanged";
    EXPECT_FALSE(Tembra::SplitModulePath(reinterpret_cast<HMODULE>(0x1234), folder, name));
    EXPECT_EQ(folder, L"unchanged");
    EXPECT_EQ(name, L"unchanged");
}

TEST(GetCurrentDirectoryPath, GivesTheCurrentFolder) {
    fs::create_directories(driveC() / "a-rather-long-folder-name" / "and-another-one");
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\a-rather-long-folder-name\\and-another-one"));
    EXPECT_EQ(Tembra::GetCurrentDirectoryPath(), L"C:\\a-rather-long-folder-name\\and-another-one");
}

} // namespace
