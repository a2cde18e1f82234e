#include "foundation/dll/PathSearch.h"
#include "foundation/dll/FullyQualifiedPath.h"

#include "DllMocks.h"
#include "TestLibraries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::_;
using testing::Return;
using testing::StrictMock;

class PathSearchTest : public tova::test::LoggedTest {
protected:
    std::shared_ptr<StrictMock<tova::test::PathAPIMock>> api =
        std::make_shared<StrictMock<tova::test::PathAPIMock>>();
    Ostrel::PathSearch search{api};
};

TEST_F(PathSearchTest, KeepsFoldersInTheOrderAdded) {
    search.addSearchPaths({L"C:\\A", L"C:\\B"});
    search.addSearchPath(L"C:\\A");
    search.addSearchPath(std::wstring(L"C:\\C"));
    search.addSearchPath(static_cast<const wchar_t*>(nullptr));
    search.addSearchPaths({});
    EXPECT_EQ(search.getSearchPaths(), (std::vector<std::wstring>{L"C:\\A", L"C:\\B", L"C:\\A", L"C:\\C"}));
}

TEST_F(PathSearchTest, TheFirstFolderThatHoldsTheFileWins) {
    search.addSearchPaths({L"C:\\A", L"C:\\B", L"C:\\C"});
    testing::InSequence order;
    EXPECT_CALL(*api, fileExists(std::wstring(L"C:\\A\\Plugin.dll"))).WillOnce(Return(false));
    EXPECT_CALL(*api, fileExists(std::wstring(L"C:\\B\\Plugin.dll"))).WillOnce(Return(true));
    std::wstring folder;
    EXPECT_TRUE(search.findFilePath(L"Plugin.dll", folder));
    EXPECT_EQ(folder, L"C:\\B");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"Entering findFilePath for file Plugin.dll"));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_WARNING, L"File does not exist."));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"File exists"));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"File found at path C:\\B. Returning success."));
    for (const auto& line : lines()) {
        EXPECT_EQ(line.file, L"PathSearch");
        EXPECT_THAT(line.function, testing::AnyOf(L"Ostrel::PathSearch::findFilePath",
                                                  L"Ostrel::PathSearch::checkIfExists"));
    }
}

TEST_F(PathSearchTest, AFolderEndingWithASeparatorIsReportedWithoutIt) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\x\\", L"C:\\x"}, {L"C:\\", L"C:"}, {L"C:\\x\\\\", L"C:\\x\\"}};
    for (const auto& [given, reported] : cases) {
        Ostrel::PathSearch one{api};
        one.addSearchPath(given);
        EXPECT_CALL(*api, fileExists(std::wstring(given) + L"\\Plugin.dll")).WillOnce(Return(true));
        std::wstring folder;
        EXPECT_TRUE(one.findFilePath(L"Plugin.dll", folder));
        EXPECT_EQ(folder, reported) << given;
    }
}

TEST_F(PathSearchTest, NoFolderHoldingTheFileLeavesTheFolderUnchanged) {
    search.addSearchPaths({L"C:\\A", L"C:\\B"});
    EXPECT_CALL(*api, fileExists(_)).Times(2).WillRepeatedly(Return(false));
    std::wstring folder = L"unchanged";
    EXPECT_FALSE(search.findFilePath(L"Plugin.dll", folder));
    EXPECT_EQ(folder, L"unchanged");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_WARNING, L"File not found."));

    Ostrel::PathSearch empty{api};
    EXPECT_FALSE(empty.findFilePath(L"Plugin.dll", folder));
    EXPECT_EQ(folder, L"unchanged");
}

// A relative folder names a place below the process's current folder (or on its drive): searching it would
// let whoever controls that folder supply the library.
TEST_F(PathSearchTest, FoldersThatAreNotFullPathsAreSkipped) {
    search.addSearchPaths({L"", L".", L"..\\up", L"$(Solune.InstallDir)", L"sub\\dir", L"\\rooted",
                           L"C:drive-relative", L"C:\\Real"});
    EXPECT_CALL(*api, fileExists(std::wstring(L"C:\\Real\\Plugin.dll"))).WillOnce(Return(true));
    std::wstring folder;
    EXPECT_TRUE(search.findFilePath(L"Plugin.dll", folder));
    EXPECT_EQ(folder, L"C:\\Real");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_WARNING,
                       L"Skipping search folder that is not a full path: $(Solune.InstallDir)"));
}

TEST(FullyQualifiedPath, NamesOnlyPathsIndependentOfTheCurrentFolder) {
    for (const wchar_t* path :
         {L"C:\\", L"c:\\x", L"C:/x", L"Z:\\tmp\\x", L"\\\\server\\share", L"\\\\?\\C:\\x", L"\\\\.\\device"})
        EXPECT_TRUE(Ostrel::isFullyQualifiedPath(path)) << path;
    for (const wchar_t* path : {L"", L"x", L".", L".\\x", L"..", L"$(App.Folder)", L"C:", L"C:x", L"\\x",
                                L"/x", L"\\\\", L"\\\\\\x", L"1:\\x"})
        EXPECT_FALSE(Ostrel::isFullyQualifiedPath(path)) << path;
}

// On the machine: real files and folders.
class PathSearchMachineTest : public tova::test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        m_previous = std::filesystem::current_path();
    }
    void TearDown() override { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

TEST_F(PathSearchMachineTest, ADirectoryWithTheFileNameIsNotTheFile) {
    tova::test::machineFolder(L"Search\\First\\Plugin.dll");
    const std::wstring second = tova::test::installLibrary("Plugin.dll", L"Search\\Second", L"Plugin.dll");
    Ostrel::PathSearch search;
    search.addSearchPaths({L"C:\\Search\\First", second});
    std::wstring folder;
    EXPECT_TRUE(search.findFilePath(L"PLUGIN.DLL", folder)) << "names are found in any case";
    EXPECT_EQ(folder, second);
}

TEST_F(PathSearchMachineTest, ALibraryInTheCurrentFolderIsNotFoundThroughARelativeFolder) {
    const std::filesystem::path current = tova::test::machineFolder(L"Current");
    tova::test::installLibrary("Plugin.dll", L"Current", L"Plugin.dll");
    tova::test::installLibrary("Plugin.dll", L"Current\\$(Solune.InstallDir)", L"Plugin.dll");
    tova::test::installLibrary("Plugin.dll", L"", L"Plugin.dll"); // C:\Plugin.dll, the current drive's root
    std::filesystem::current_path(current);
    Ostrel::PathAPI files;
    ASSERT_TRUE(files.fileExists(L"$(Solune.InstallDir)\\Plugin.dll"));
    ASSERT_TRUE(files.fileExists(L".\\Plugin.dll"));
    ASSERT_TRUE(files.fileExists(L"\\Plugin.dll"));

    Ostrel::PathSearch search;
    search.addSearchPaths({L"$(Solune.InstallDir)", L"", L"."});
    std::wstring folder;
    EXPECT_FALSE(search.findFilePath(L"Plugin.dll", folder));
    EXPECT_TRUE(folder.empty());
}

} // namespace
