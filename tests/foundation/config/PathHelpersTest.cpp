#include "foundation/config/PathHelpers.h"

#include "ExpanderMocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testing::_;
using testing::DoAll;
using testing::NiceMock;
using testing::Return;
using testing::SetArgReferee;
using tova::test::handOutPath;

class PathHelpersTest : public testing::Test {
protected:
    std::shared_ptr<NiceMock<tova::test::ShellMock<Ostrel::ShlObjAPI>>> shell =
        std::make_shared<NiceMock<tova::test::ShellMock<Ostrel::ShlObjAPI>>>();
    std::shared_ptr<NiceMock<tova::test::OSInfoMock>> osInfo =
        std::make_shared<NiceMock<tova::test::OSInfoMock>>();
    std::shared_ptr<NiceMock<tova::test::RegistryMock>> registry =
        std::make_shared<NiceMock<tova::test::RegistryMock>>();
    Ostrel::PathHelpers helpers{shell, osInfo, registry};

    void SetUp() override {
        ON_CALL(*osInfo, GetPlatform()).WillByDefault(Return(1u));
        ON_CALL(*shell, getKnownFolderPath(_, _, _, _)).WillByDefault(Return(E_INVALIDARG));
        ON_CALL(*registry, getStringValue(_, _, _)).WillByDefault(Return(MODULE_STATUS_UNSUCCESSFUL));
    }

    std::wstring expand(std::wstring text) {
        EXPECT_TRUE(helpers.expand(text));
        return text;
    }
};

TEST_F(PathHelpersTest, LeavesTextWithoutKnownMacrosAsWritten) {
    for (const wchar_t* text : {L"", L"C:\\plain\\path", L"$() and $( and $)", L"$(Unknown)\\x",
                                L"$(app.folder)", L"$( App.Folder )", L"$(OS.Platform", L"$$(Unknown))"})
        EXPECT_EQ(expand(text), text);
}

TEST_F(PathHelpersTest, ScansOnceFromLeftToRight) {
    EXPECT_EQ(expand(L"$(A$(OS.Platform))"), L"$(Ax64)") << "only the inner form is a macro";
    EXPECT_EQ(expand(L"[$(OS.Platform)|$(OS.Platform)]"), L"[x64|x64]");
    EXPECT_EQ(expand(L"$(OS.Platform)$(OS.Platform)"), L"x64x64");
}

TEST_F(PathHelpersTest, NamesThePlatform) {
    const std::pair<unsigned, const wchar_t*> cases[] = {
        {0, L"win32"}, {1, L"x64"}, {2, L"PlatformUnknown"}, {3, L"$(OS.Platform)"}};
    for (const auto& [platform, name] : cases) {
        EXPECT_CALL(*osInfo, GetPlatform()).WillOnce(Return(platform));
        EXPECT_EQ(expand(L"$(OS.Platform)"), name) << platform;
    }
}

TEST_F(PathHelpersTest, ResolvesKnownFoldersOncePerOccurrence) {
    EXPECT_CALL(*shell, getKnownFolderPath(FOLDERID_ProgramFilesCommon, 0u, nullptr, _))
        .Times(2)
        .WillRepeatedly(handOutPath(L"C:\\Program Files\\Common Files"));
    EXPECT_EQ(expand(L"$(FOLDERID_ProgramFilesCommon)\\Varnex;$(FOLDERID_ProgramFilesCommon)"),
              L"C:\\Program Files\\Common Files\\Varnex;C:\\Program Files\\Common Files");
}

TEST_F(PathHelpersTest, AKnownFolderThatFailsStaysAsWrittenAndItsBufferIsFreed) {
    // The leak checker reports a buffer that is not freed.
    EXPECT_CALL(*shell, getKnownFolderPath(FOLDERID_ProgramData, 0u, nullptr, _))
        .WillOnce(handOutPath(L"C:\\ProgramData", E_FAIL));
    EXPECT_EQ(expand(L"$(FOLDERID_ProgramData)\\Img"), L"$(FOLDERID_ProgramData)\\Img");
}

TEST_F(PathHelpersTest, NamesThePartsOfTheProgramPath) {
    const std::wstring path = tova::test::programPath();
    ASSERT_FALSE(path.empty());
    const std::wstring folder = expand(L"$(App.Folder)");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_EQ(expand(L"$(App.Folder)$(App.Binary)"), path);
    EXPECT_EQ(expand(L"$(App.Path)"), path);
    EXPECT_EQ(expand(L"$(App.Name)"), L"test_foundation_config");
    EXPECT_EQ(expand(L"$(App.Binary)"), L"test_foundation_config");
}

TEST_F(PathHelpersTest, ReadsTheHostInstallFolderFromTheRegistryViewOfTheProcess) {
    struct Case {
        bool wow64;
        const wchar_t* value;
    };
    for (const Case c : {Case{false, L"Install Dir"}, Case{true, L"Install Dir32"}}) {
        EXPECT_CALL(*osInfo, IsWow64()).WillOnce(Return(c.wow64));
        EXPECT_CALL(*registry,
                    getStringValue(std::wstring(L"SOFTWARE\\VARNEX\\SOLUNE"), std::wstring(c.value), _))
            .WillOnce(DoAll(SetArgReferee<2>(std::wstring(L"C:\\Program Files\\Solune")),
                            Return(MODULE_STATUS_SUCCESS)));
        EXPECT_EQ(expand(L"$(Solune.InstallDir)\\Ombrel.dll"), L"C:\\Program Files\\Solune\\Ombrel.dll");
    }
}

TEST_F(PathHelpersTest, AnInstallFolderThatCannotBeReadStaysAsWritten) {
    EXPECT_CALL(*registry, getStringValue(_, _, _)).WillOnce(Return(MODULE_STATUS_UNSUCCESSFUL));
    EXPECT_EQ(expand(L"$(Solune.InstallDir)"), L"$(Solune.InstallDir)");
}

TEST_F(PathHelpersTest, AValueHoldingAMacroIsNotExpandedAgain) {
    EXPECT_CALL(*registry, getStringValue(_, _, _))
        .WillOnce(
            DoAll(SetArgReferee<2>(std::wstring(L"C:\\$(OS.Platform)")), Return(MODULE_STATUS_SUCCESS)));
    EXPECT_EQ(expand(L"$(Solune.InstallDir)|$(OS.Platform)"), L"C:\\$(OS.Platform)|x64");
}

TEST(PathHelpersDefaults, ExpandWithThePlatformOfTheMachine) {
    Ostrel::PathHelpers helpers(nullptr, nullptr, nullptr);
    std::wstring text = L"$(OS.Platform)|$(FOLDERID_ProgramFilesCommon)\\Varnex\\TovaModule|$(Unknown)";
    EXPECT_TRUE(helpers.expand(text));
    EXPECT_EQ(text, L"x64|C:\\Program Files\\Common Files\\Varnex\\TovaModule|$(Unknown)");
}

} // namespace
