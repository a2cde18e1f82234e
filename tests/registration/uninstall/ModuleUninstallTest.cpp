// The module's uninstall step against a substitute platform, and its process runner for real.
#include "logging/LogCapture.h"

#include "registration/ModuleUninstall.h"

#include "wincompat/testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrictMock;

using W = std::wstring;

const std::wstring kRegistrationFile = L"C:\\Mod\\appregistry.dat";

class MockPlatform : public Ostrel::UninstallPlatform {
public:
    MOCK_METHOD(bool, readRegistryString, (const std::wstring&, const std::wstring&, std::wstring&),
                (override));
    MOCK_METHOD(bool, runProcessAndWait, (const std::wstring&, DWORD&), (override));
    MOCK_METHOD(bool, isX64Platform, (), (override));
    MOCK_METHOD(std::wstring, programPath, (), (override));
    MOCK_METHOD(bool, markForDeletionAtRestart, (const std::wstring&), (override));
};

class Uninstall : public ::testing::Test {
protected:
    void folders(const wchar_t* installer, const wchar_t* module) {
        EXPECT_CALL(platform, readRegistryString(W(L"Software\\Varnex\\Dorvell\\InstallSettings"),
                                                 W(L"Install Dir"), _))
            .WillRepeatedly(DoAll(SetArgReferee<2>(installer), Return(installer != nullptr)));
        EXPECT_CALL(platform, readRegistryString(W(L"Software\\Varnex\\TovaModule"), W(L"Install Dir"), _))
            .WillRepeatedly(DoAll(SetArgReferee<2>(module ? module : L""), Return(module != nullptr)));
    }

    StrictMock<MockPlatform> platform;
};

TEST_F(Uninstall, RunsTheInstallerWithTheModulesInfAndMarksTheFilesForDeletion) {
    folders(L"C:\\Inst", L"C:\\Mod");
    EXPECT_CALL(platform, isX64Platform()).WillOnce(Return(true));
    EXPECT_CALL(platform, programPath()).WillOnce(Return(L"C:\\Mod\\TovaModuleReg.exe"));
    {
        InSequence order;
        EXPECT_CALL(platform,
                    runProcessAndWait(W(LR"("C:\Inst\Dorvell.exe" /uninstall "C:\Mod\tovamodule64.inf")"), _))
            .WillOnce(DoAll(SetArgReferee<1>(0u), Return(true)));
        EXPECT_CALL(platform, markForDeletionAtRestart(W(L"C:\\Mod\\TovaModuleReg.exe")))
            .WillOnce(Return(true));
        EXPECT_CALL(platform, markForDeletionAtRestart(kRegistrationFile)).WillOnce(Return(false));
        EXPECT_CALL(platform, markForDeletionAtRestart(kRegistrationFile + L".lock")).WillOnce(Return(true));
        EXPECT_CALL(platform, markForDeletionAtRestart(W(L"C:\\Mod"))).WillOnce(Return(true));
    }
    EXPECT_TRUE(Ostrel::uninstallModule(kRegistrationFile, platform));
}

TEST_F(Uninstall, Takes32BitInfOffX64AndKeepsTheFoldersAsWritten) {
    folders(L"C:\\Inst\\", L"");
    EXPECT_CALL(platform, isX64Platform()).WillOnce(Return(false));
    EXPECT_CALL(platform,
                runProcessAndWait(W(LR"("C:\Inst\\Dorvell.exe" /uninstall "\tovamodule32.inf")"), _))
        .WillOnce(DoAll(SetArgReferee<1>(0u), Return(true)));
    // An empty module folder: nothing is marked.
    EXPECT_TRUE(Ostrel::uninstallModule(kRegistrationFile, platform));
}

TEST_F(Uninstall, FailsWithoutEitherFolder) {
    for (int missing = 0; missing < 2; ++missing) {
        StrictMock<MockPlatform> fresh;
        EXPECT_CALL(fresh, readRegistryString(W(L"Software\\Varnex\\Dorvell\\InstallSettings"), _, _))
            .WillRepeatedly(DoAll(SetArgReferee<2>(L"C:\\Inst"), Return(missing != 0)));
        EXPECT_CALL(fresh, readRegistryString(W(L"Software\\Varnex\\TovaModule"), _, _))
            .WillRepeatedly(Return(false));
        EXPECT_FALSE(Ostrel::uninstallModule(kRegistrationFile, fresh));
    }
}

TEST_F(Uninstall, AnInstallerThatCannotRunOrFailsMarksNothing) {
    auto& capture = tova::test::LogCapture::install();
    capture.take();
    folders(L"C:\\Inst", L"C:\\Mod");
    EXPECT_CALL(platform, isX64Platform()).WillRepeatedly(Return(true));
    EXPECT_CALL(platform, runProcessAndWait(_, _))
        .WillOnce(Return(false))
        .WillOnce(DoAll(SetArgReferee<1>(1603u), Return(true)));
    EXPECT_FALSE(Ostrel::uninstallModule(kRegistrationFile, platform));
    EXPECT_FALSE(Ostrel::uninstallModule(kRegistrationFile, platform));
    EXPECT_TRUE(tova::test::LogCapture::contains(
        capture.take(), ETWLogging::LOG_LEVEL_ERROR,
        LR"(The installer failed with exit code 1603: "C:\Inst\Dorvell.exe" /uninstall "C:\Mod\tovamodule64.inf")"));
}

std::wstring helper() {
    return L"\"" + wincompat::toWindowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "reg_exit_with") +
           L"\"";
}

TEST(RunProcessAndWait, WaitsForTheProgramAndFetchesItsFullExitCode) {
    for (DWORD code : {0u, 7u, 0x12345678u}) {
        DWORD exitCode = 0xFFFFFFFF;
        ASSERT_TRUE(runProcessAndWait(helper() + L" " + std::to_wstring(code), exitCode));
        EXPECT_EQ(exitCode, code);
    }
}

TEST(RunProcessAndWait, FailsForAProgramThatIsNotThere) {
    DWORD exitCode = 0;
    EXPECT_FALSE(runProcessAndWait(LR"("C:\Nowhere\Dorvell.exe" /uninstall "C:\Mod\x.inf")", exitCode));
}

TEST(IsX64Platform, FollowsTheMachinesWindows) {
    EXPECT_TRUE(isX64Platform()); // the test machine is 64-bit Windows
}

} // namespace
