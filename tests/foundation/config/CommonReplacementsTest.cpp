#include "foundation/config/CommonReplacements.h"

#include "ExpanderMocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testing::_;
using testing::NiceMock;
using testing::Return;
using tova::test::handOutPath;
using Statistics = Tembra::CommonReplacements::Statistics;

class CommonReplacementsTest : public testing::Test {
protected:
    std::shared_ptr<NiceMock<tova::test::ShellMock<Tembra::ShlObjAPI>>> shell =
        std::make_shared<NiceMock<tova::test::ShellMock<Tembra::ShlObjAPI>>>();
    std::shared_ptr<NiceMock<tova::test::OSInfoMock>> osInfo =
        std::make_shared<NiceMock<tova::test::OSInfoMock>>();
    Tembra::CommonReplacements replacements{shell, osInfo};

    void SetUp() override {
        ON_CALL(*osInfo, GetPlatform()).WillByDefault(Return(1u));
        ON_CALL(*shell, getKnownFolderPath(_, _, _, _)).WillByDefault(Return(E_INVALIDARG));
    }

    std::wstring replace(std::wstring text, const Tembra::CommonReplacements::ExtraMacros& extra = {}) {
        EXPECT_TRUE(replacements.ReplaceWithExtra(text, extra));
        return text;
    }
    void expectStatistics(std::uint64_t found, std::uint64_t replaced) {
        const Statistics statistics = replacements.GetStatistics();
        EXPECT_EQ(statistics.found, found);
        EXPECT_EQ(statistics.replaced, replaced);
    }
};

TEST_F(CommonReplacementsTest, CountsMacrosFoundAndReplacedInTheLatestCall) {
    EXPECT_EQ(replace(L"$(OS.Platform) $(Unknown) $(app.folder) $( OS.Platform ) $(OS.Platform)"),
              L"x64 $(Unknown) $(app.folder) $( OS.Platform ) x64");
    expectStatistics(5, 2);

    std::wstring text = L"C:\\no\\macros";
    EXPECT_TRUE(replacements.Replace(text));
    EXPECT_EQ(text, L"C:\\no\\macros");
    expectStatistics(0, 0);

    text.clear();
    EXPECT_TRUE(replacements.Replace(text));
    EXPECT_EQ(text, L"");
    expectStatistics(0, 0);
}

TEST_F(CommonReplacementsTest, TheExtraMacrosComeFirst) {
    const Tembra::CommonReplacements::ExtraMacros extra = {
        {L"$(OS.Platform)", [] { return std::wstring(L"custom"); }},
        {L"$(Empty)", [] { return std::wstring(); }},
        {L"$(Nested)", [] { return std::wstring(L"[$(OS.Platform)]"); }},
        {L"$(B)", [] { return std::wstring(L"b"); }},
    };
    EXPECT_EQ(replace(L"$(OS.Platform)|$(Empty)|$(Nested)|$(A$(B))", extra),
              L"custom|$(Empty)|[$(OS.Platform)]|$(Ab)");
    expectStatistics(4, 3);
}

TEST_F(CommonReplacementsTest, HasNoHostInstallFolderMacro) {
    EXPECT_EQ(replace(L"$(Solune.InstallDir)"), L"$(Solune.InstallDir)");
    expectStatistics(1, 0);
}

TEST_F(CommonReplacementsTest, AKnownFolderThatFailsStaysAsWrittenAndItsBufferIsFreed) {
    // The leak checker reports a buffer that is not freed.
    EXPECT_CALL(*shell, getKnownFolderPath(FOLDERID_LocalAppData, 0u, nullptr, _))
        .WillOnce(handOutPath(L"C:\\Users\\user\\AppData\\Local", E_FAIL))
        .WillOnce(handOutPath(L"C:\\Users\\user\\AppData\\Local"));
    EXPECT_EQ(replace(L"$(FOLDERID_LocalAppData);$(FOLDERID_LocalAppData)"),
              L"$(FOLDERID_LocalAppData);C:\\Users\\user\\AppData\\Local");
    expectStatistics(2, 1);
}

TEST_F(CommonReplacementsTest, NamesThePlatformAndTheProgramPath) {
    EXPECT_CALL(*osInfo, GetPlatform()).WillOnce(Return(2u));
    EXPECT_EQ(replace(L"$(OS.Platform)"), L"PlatformUnknown");
    EXPECT_EQ(replace(L"$(App.Path)"), tova::test::programPath());
    const std::wstring folder = replace(L"$(App.Folder)");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
}

class ReplaceThroughTheVirtual : public Tembra::CommonReplacements {
public:
    using CommonReplacements::CommonReplacements;
    MOCK_METHOD(bool, ReplaceWithExtra, (std::wstring&, const ExtraMacros&), (override));
};

TEST(CommonReplacementsReplace, GoesThroughReplaceWithExtraWithNoExtraMacros) {
    ReplaceThroughTheVirtual replacements;
    EXPECT_CALL(replacements, ReplaceWithExtra(_, testing::IsEmpty())).WillOnce(Return(true));
    std::wstring text = L"$(OS.Platform)";
    EXPECT_TRUE(replacements.Replace(text));
}

} // namespace
