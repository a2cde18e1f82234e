#include "foundation/platform/FileVersionInfo.h"
#include "foundation/platform/SystemFileVersionInfo.h"

#include "platform/ShellMock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using testing::_;
using testing::Return;

// The Windows path of a helper program ("Z:" + the host path).
std::wstring programPath(const char* stem) {
    const std::string host = std::string(TOVA_TEST_PROGRAM_DIR) + "/" + stem;
    std::wstring path = L"Z:" + std::wstring(host.begin(), host.end());
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

TEST(FileVersionInfo, AnswersFromTheFirstTranslationThatHasTheName) {
    Tembra::FileVersionInfo info;
    ASSERT_TRUE(info.Load(programPath("osw_versioned")));
    EXPECT_EQ(info.GetString(L"FileVersion"), L"3.4.5.6") << "only the second translation has it";
    EXPECT_EQ(info.GetString(L"ProductName"), L"Tova Erstes") << "both have it: the first wins";
    EXPECT_EQ(info.GetString(L"Missing"), L"");
}

TEST(FileVersionInfo, LoadsOnceAndKeepsTheFirstResource) {
    Tembra::FileVersionInfo info;
    EXPECT_TRUE(info.Load(programPath("osw_versioned")));
    EXPECT_FALSE(info.Load(programPath("osw_untranslated")));
    EXPECT_EQ(info.GetString(L"FileVersion"), L"3.4.5.6");
}

TEST(FileVersionInfo, AFileWithoutAResourceOrATranslationListGivesNoStrings) {
    Tembra::FileVersionInfo plain;
    EXPECT_FALSE(plain.Load(programPath("osw_plain")));
    EXPECT_EQ(plain.GetString(L"FileVersion"), L"");

    Tembra::FileVersionInfo missing;
    EXPECT_FALSE(missing.Load(L"C:\\no\\such\\file.dll"));
    EXPECT_EQ(missing.GetString(L"FileVersion"), L"");

    Tembra::FileVersionInfo untranslated;
    EXPECT_TRUE(untranslated.Load(programPath("osw_untranslated")));
    EXPECT_EQ(untranslated.GetString(L"FileVersion"), L"");
}

TEST(SystemFileVersionInfo, ReadsAFileOfTheSystemFolder) {
    Tembra::SystemFileVersionInfo info;
    ASSERT_TRUE(info.Load(L"kernel32.dll"));
    EXPECT_EQ(info.GetString(L"ProductVersion"), L"10.0.19045.0");
}

TEST(SystemFileVersionInfo, AsksForTheSystemFolderOnceItIsKnown) {
    auto shell = std::make_shared<tova::test::ShellMock<Tembra::ShlObjAPI>>();
    EXPECT_CALL(*shell, getKnownFolderPath(FOLDERID_System, 0u, nullptr, _))
        .WillOnce(tova::test::handOutPath(L"C:\\Windows\\System32"));
    Tembra::SystemFileVersionInfo info(shell);
    EXPECT_TRUE(info.Load(L"kernel32.dll"));
    EXPECT_FALSE(info.Load(L"kernel32.dll")) << "already loaded";
}

TEST(SystemFileVersionInfo, WithoutTheSystemFolderLooksAtTheRootAndAsksAgainNextTime) {
    auto shell = std::make_shared<tova::test::ShellMock<Tembra::ShlObjAPI>>();
    EXPECT_CALL(*shell, getKnownFolderPath(FOLDERID_System, 0u, nullptr, _))
        .WillOnce(
            tova::test::handOutPath(L"C:\\Windows\\System32", E_FAIL)) // the buffer is freed all the same
        .WillOnce(Return(E_FAIL));
    Tembra::SystemFileVersionInfo info(shell);
    EXPECT_FALSE(info.Load(L"kernel32.dll"));
    EXPECT_FALSE(info.Load(L"kernel32.dll"));
}

} // namespace
