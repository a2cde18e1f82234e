#include "foundation/dll/SharedLibrary.h"

#include "DllMocks.h"
#include "module/status/ModuleException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing::_;
using testing::DoAll;
using testing::Invoke;
using testing::NiceMock;
using testing::Return;
using testing::SetArgPointee;
using testing::SetArgReferee;
using testing::StrEq;
using testing::StrictMock;
using testing::Throw;
using tova::test::fakeExport;

const HMODULE kLibraryModule = reinterpret_cast<HMODULE>(0x7000);

// The constructor's message when it throws ModuleException; none when it returns.
template <class Make>
std::optional<std::string> thrownText(Make make) {
    try {
        make();
    } catch (const Ostrel::ModuleException& exception) {
        return exception.what();
    }
    return std::nullopt;
}

class SharedLibraryTest : public tova::test::LoggedTest {
protected:
    std::shared_ptr<StrictMock<tova::test::DllLoaderMock>> loader =
        std::make_shared<StrictMock<tova::test::DllLoaderMock>>();
    std::shared_ptr<NiceMock<tova::test::PathHelpersMock>> helpers =
        std::make_shared<NiceMock<tova::test::PathHelpersMock>>();
    std::shared_ptr<NiceMock<tova::test::PathSearchMock>> search =
        std::make_shared<NiceMock<tova::test::PathSearchMock>>();
    std::shared_ptr<StrictMock<tova::test::FileVersionInfoMock>> versionInfo =
        std::make_shared<StrictMock<tova::test::FileVersionInfoMock>>();
    std::shared_ptr<StrictMock<tova::test::RegKeyMock>> key =
        std::make_shared<StrictMock<tova::test::RegKeyMock>>();
    Ostrel::LibrarySpec spec{L"Plugin.dll", {L"$(App.Folder)", L"C:\\Second"}};

    void SetUp() override {
        LoggedTest::SetUp();
        ON_CALL(*helpers, expand(_)).WillByDefault(Return(true));
        ON_CALL(*search, findFilePath(std::wstring(L"Plugin.dll"), _))
            .WillByDefault(DoAll(SetArgReferee<1>(L"C:\\App"), Return(true)));
    }

    std::unique_ptr<Ostrel::SharedLibrary> make() {
        return std::make_unique<Ostrel::SharedLibrary>(spec, loader, helpers, search, versionInfo, key);
    }

    // The library in C:\App has no version resource, loads and exports the four functions.
    void expectLoadAndImport() {
        EXPECT_CALL(*versionInfo, Load(std::wstring(L"c:\\app\\plugin.dll"))).WillOnce(Return(false));
        EXPECT_CALL(*loader, loadDLL(std::wstring(L"C:\\App\\Plugin.dll"), _))
            .WillOnce(DoAll(SetArgPointee<1>(kLibraryModule), Return(true)));
        EXPECT_CALL(*loader, getProcAddress(kLibraryModule, _))
            .WillRepeatedly(Invoke(
                [](HMODULE, const char* name) { return fakeExport(0x1000 + std::string(name).size()); }));
    }

    // True when the constructor's last line, from dll\SharedLibrary, is the given error.
    bool loggedFailure(const wchar_t* text) {
        const auto& all = lines();
        return !all.empty() && all.back().level == ETWLogging::LOG_LEVEL_ERROR && all.back().text == text &&
               all.back().file == L"dll\\SharedLibrary" &&
               all.back().function == L"Ostrel::SharedLibrary::SharedLibrary";
    }
};

TEST_F(SharedLibraryTest, ExpandsSearchesLoadsAndImportsTheFourExportsInOrder) {
    {
        testing::InSequence order;
        EXPECT_CALL(*helpers, expand(testing::Eq(std::wstring(L"$(App.Folder)"))))
            .WillOnce(DoAll(SetArgReferee<0>(L"C:\\App\\"), Return(true)));
        EXPECT_CALL(*helpers, expand(testing::Eq(std::wstring(L"C:\\Second")))).WillOnce(Return(true));
        EXPECT_CALL(*search, addSearchPaths(std::vector<std::wstring>{L"C:\\App\\", L"C:\\Second"}));
        EXPECT_CALL(*search, findFilePath(std::wstring(L"Plugin.dll"), _))
            .WillOnce(DoAll(SetArgReferee<1>(L"C:\\App"), Return(true)));
        EXPECT_CALL(*versionInfo, Load(std::wstring(L"c:\\app\\plugin.dll"))).WillOnce(Return(false));
        EXPECT_CALL(*loader, loadDLL(std::wstring(L"C:\\App\\Plugin.dll"), _))
            .WillOnce(DoAll(SetArgPointee<1>(kLibraryModule), Return(true)));
        EXPECT_CALL(*loader, getProcAddress(kLibraryModule, StrEq("CreateObject")))
            .WillOnce(Return(fakeExport(1)));
        EXPECT_CALL(*loader, getProcAddress(kLibraryModule, StrEq("ReleaseObject")))
            .WillOnce(Return(fakeExport(2)));
        EXPECT_CALL(*loader, getProcAddress(kLibraryModule, StrEq("GetVersionStr")))
            .WillOnce(Return(fakeExport(3)));
        EXPECT_CALL(*loader, getProcAddress(kLibraryModule, StrEq("GetVersionNum")))
            .WillOnce(Return(fakeExport(4)));
        EXPECT_CALL(*loader, freeDLL(kLibraryModule)).WillOnce(Return(true));
    }
    auto library = make();
    const Ostrel::SharedLibrary::Functions* functions = library->getFunctions();
    EXPECT_EQ(functions->CreateObject, fakeExport(1));
    EXPECT_EQ(functions->ReleaseObject, fakeExport(2));
    EXPECT_EQ(functions->GetVersionStr, fakeExport(3));
    EXPECT_EQ(functions->GetVersionNum, fakeExport(4));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"Loading Plugin.dll from C:\\App."));
    library.reset();
}

TEST_F(SharedLibraryTest, AFolderThatCannotBeExpandedStopsTheLoad) {
    EXPECT_CALL(*helpers, expand(testing::Eq(std::wstring(L"$(App.Folder)")))).WillOnce(Return(true));
    EXPECT_CALL(*helpers, expand(testing::Eq(std::wstring(L"C:\\Second")))).WillOnce(Return(false));
    EXPECT_CALL(*search, addSearchPaths(_)).Times(0);
    EXPECT_CALL(*search, findFilePath(_, _)).Times(0);
    EXPECT_EQ(thrownText([&] { make(); }), "Failed to load library");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to resolve file path, C:\\Second, for library: Plugin.dll."));
    EXPECT_TRUE(loggedFailure(L"Failed to load library: Plugin.dll. Throwing ModuleException."));
}

TEST_F(SharedLibraryTest, ALibraryFoundInNoFolderIsNotLoaded) {
    EXPECT_CALL(*search, findFilePath(_, _)).WillOnce(Return(false));
    EXPECT_EQ(thrownText([&] { make(); }), "Failed to load library");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Failed to find valid path for library: Plugin.dll."));
    EXPECT_TRUE(loggedFailure(L"Failed to load library: Plugin.dll. Throwing ModuleException."));
}

TEST_F(SharedLibraryTest, ABlockedLibraryIsRefusedBeforeAnyLoad) {
    EXPECT_CALL(*versionInfo, Load(std::wstring(L"c:\\app\\plugin.dll"))).WillOnce(Return(true));
    EXPECT_CALL(*versionInfo, GetString(std::wstring(L"FileVersion"))).WillOnce(Return(L"1.2.3.4"));
    EXPECT_CALL(*key,
                Open(HKEY_LOCAL_MACHINE, StrEq(L"SOFTWARE\\Varnex\\Solune\\List\\plugin.dll"), KEY_READ))
        .WillOnce(Return(ERROR_SUCCESS));
    EXPECT_CALL(*key, QueryStringValueToString(StrEq(L"1.2.3.4"), _))
        .WillOnce(DoAll(SetArgReferee<1>(L"1.2.3.4"), Return(ERROR_SUCCESS)));
    EXPECT_EQ(thrownText([&] { make(); }), "Failed to load library");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_INFORMATION, L"Blocked library: C:\\App\\Plugin.dll."));
    EXPECT_TRUE(loggedFailure(L"Failed to load library: Plugin.dll. Throwing ModuleException."));
}

TEST_F(SharedLibraryTest, AFailedLoadThrowsWithoutFreeing) {
    EXPECT_CALL(*versionInfo, Load(_)).WillOnce(Return(false));
    EXPECT_CALL(*loader, loadDLL(_, _)).WillOnce(Return(false));
    EXPECT_EQ(thrownText([&] { make(); }), "Failed to load library");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Failed to load library: Plugin.dll."));
    EXPECT_TRUE(loggedFailure(L"Failed to load library: Plugin.dll. Throwing ModuleException."));
}

TEST_F(SharedLibraryTest, AMissingExportFreesTheLibraryBeforeThrowingAndStopsTheLookups) {
    EXPECT_CALL(*versionInfo, Load(_)).WillOnce(Return(false));
    EXPECT_CALL(*loader, loadDLL(_, _)).WillOnce(DoAll(SetArgPointee<1>(kLibraryModule), Return(true)));
    {
        testing::InSequence order;
        EXPECT_CALL(*loader, getProcAddress(kLibraryModule, StrEq("CreateObject")))
            .WillOnce(Return(fakeExport(1)));
        EXPECT_CALL(*loader, getProcAddress(kLibraryModule, StrEq("ReleaseObject")))
            .WillOnce(Return(nullptr));
        EXPECT_CALL(*loader, freeDLL(kLibraryModule)).WillOnce(Return(true));
    }
    EXPECT_EQ(thrownText([&] { make(); }), "Failed to import functions from library");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to load ReleaseObject function from library: Plugin.dll."));
    EXPECT_TRUE(
        loggedFailure(L"Failed to import functions from library: Plugin.dll. Throwing ModuleException."));
}

TEST_F(SharedLibraryTest, UnloadFreesOnceAndKeepsTheHandleWhenTheFreeFails) {
    expectLoadAndImport();
    auto library = make();
    EXPECT_CALL(*loader, freeDLL(kLibraryModule))
        .WillOnce(Return(false))
        .WillOnce(Throw(std::runtime_error("boom")))
        .WillOnce(Return(true));
    EXPECT_EQ(library->unloadLibrary(), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Failed to free library: Plugin.dll."));
    EXPECT_EQ(library->unloadLibrary(), MODULE_STATUS_UNKNOWN_EXCEPTION);
    EXPECT_EQ(library->unloadLibrary(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(library->unloadLibrary(), MODULE_STATUS_SUCCESS) << "nothing left to free";
    library.reset(); // no further free
}

TEST_F(SharedLibraryTest, ADestructorWhoseFreeFailsDoesNotThrow) {
    expectLoadAndImport();
    auto library = make();
    EXPECT_CALL(*loader, freeDLL(kLibraryModule)).WillOnce(Throw(std::runtime_error("boom")));
    EXPECT_NO_THROW(library.reset());
}

TEST_F(SharedLibraryTest, ASharedSearchObjectAccumulatesTheFoldersOfEachLibrary) {
    auto files = std::make_shared<NiceMock<tova::test::PathAPIMock>>();
    ON_CALL(*files, fileExists(_)).WillByDefault(Return(true));
    auto shared = std::make_shared<Ostrel::PathSearch>(files);
    EXPECT_CALL(*versionInfo, Load(_)).WillRepeatedly(Return(false));
    EXPECT_CALL(*loader, loadDLL(_, _)).WillRepeatedly(DoAll(SetArgPointee<1>(kLibraryModule), Return(true)));
    EXPECT_CALL(*loader, getProcAddress(_, _)).WillRepeatedly(Return(fakeExport(1)));
    EXPECT_CALL(*loader, freeDLL(_)).WillRepeatedly(Return(true));

    Ostrel::SharedLibrary first({L"One.dll", {L"C:\\One"}}, loader, helpers, shared, versionInfo, key);
    Ostrel::SharedLibrary second({L"Two.dll", {L"C:\\Two"}}, loader, helpers, shared, versionInfo, key);
    EXPECT_EQ(shared->getSearchPaths(), (std::vector<std::wstring>{L"C:\\One", L"C:\\Two"}));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"Loading Two.dll from C:\\One."))
        << "the first folder of the shared list wins";
}

// The block rule, on a loaded library's object.
class BlockRuleTest : public SharedLibraryTest {
protected:
    std::unique_ptr<Ostrel::SharedLibrary> library;

    void SetUp() override {
        SharedLibraryTest::SetUp();
        expectLoadAndImport();
        library = make();
        testing::Mock::VerifyAndClearExpectations(versionInfo.get());
        EXPECT_CALL(*loader, freeDLL(_)).WillRepeatedly(Return(true));
    }
};

TEST_F(BlockRuleTest, AnEmptyFolderOrNameAndTheHostsOwnLibrariesAreNeverBlocked) {
    // Strict substitutes: none of these reads the version or the registry.
    EXPECT_FALSE(library->isBlocked(L"", L"Plugin.dll"));
    EXPECT_FALSE(library->isBlocked(L"C:\\App", L""));
    for (const wchar_t* name : {L"ombrel.dll", L"Ombrel.dll", L"OMBREL.DLL", L"vAnToR.dll", L"Tissra.DLL",
                                L"CORVALE.dll", L"corvale.dll"})
        EXPECT_FALSE(library->isBlocked(L"C:\\App", name)) << name;
    EXPECT_EQ(Ostrel::SharedLibrary::neverBlocked(),
              (std::vector<std::wstring>{L"vantor.dll", L"tissra.dll", L"corvale.dll", L"ombrel.dll"}));
}

TEST_F(BlockRuleTest, ChecksTheLowerCaseFolderAndName) {
    EXPECT_CALL(*versionInfo, Load(std::wstring(L"c:\\program files\\x\\other.dll"))).WillOnce(Return(true));
    EXPECT_CALL(*versionInfo, GetString(std::wstring(L"FileVersion"))).WillOnce(Return(L"2.0.0.1"));
    EXPECT_CALL(*key, Open(HKEY_LOCAL_MACHINE, StrEq(L"SOFTWARE\\Varnex\\Solune\\List\\other.dll"), KEY_READ))
        .WillOnce(Return(ERROR_SUCCESS));
    EXPECT_CALL(*key, QueryStringValueToString(StrEq(L"2.0.0.1"), _))
        .WillOnce(DoAll(SetArgReferee<1>(L"2.0.0.1"), Return(ERROR_SUCCESS)));
    EXPECT_TRUE(library->isBlocked(L"C:\\Program Files\\X", L"Other.DLL"));
}

TEST_F(BlockRuleTest, IsBlockedExactlyWhenTheValueNamedByTheVersionHoldsTheSameText) {
    struct Case {
        const char* what;
        bool hasResource;
        std::wstring version;
        LONG openResult;
        LONG queryResult;
        std::wstring data;
        bool blocked;
    };
    const Case cases[] = {
        {"no version resource", false, L"", ERROR_SUCCESS, ERROR_SUCCESS, L"", false},
        {"no list key", true, L"1.2.3.4", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, L"", false},
        {"list key closed to the reader", true, L"1.2.3.4", ERROR_ACCESS_DENIED, ERROR_SUCCESS, L"", false},
        {"no value named by the version", true, L"1.2.3.4", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, L"", false},
        {"a failed read counts as empty whatever it left", true, L"1.2.3.4", ERROR_SUCCESS, ERROR_MORE_DATA,
         L"1.2.3.4", false},
        {"the value holds the version", true, L"1.2.3.4", ERROR_SUCCESS, ERROR_SUCCESS, L"1.2.3.4", true},
        {"the value holds another text", true, L"1.2.3.4", ERROR_SUCCESS, ERROR_SUCCESS, L"1.2.3.5", false},
        {"the value holds the version in other case", true, L"1.0 Beta", ERROR_SUCCESS, ERROR_SUCCESS,
         L"1.0 BETA", false},
        {"no FileVersion, no default value", true, L"", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, L"", true},
        {"no FileVersion, empty default value", true, L"", ERROR_SUCCESS, ERROR_SUCCESS, L"", true},
        {"no FileVersion, default value set", true, L"", ERROR_SUCCESS, ERROR_SUCCESS, L"1.2.3.4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CALL(*versionInfo, Load(std::wstring(L"c:\\lib\\other.dll"))).WillOnce(Return(c.hasResource));
        if (c.hasResource) {
            EXPECT_CALL(*versionInfo, GetString(std::wstring(L"FileVersion"))).WillOnce(Return(c.version));
            EXPECT_CALL(
                *key, Open(HKEY_LOCAL_MACHINE, StrEq(L"SOFTWARE\\Varnex\\Solune\\List\\other.dll"), KEY_READ))
                .WillOnce(Return(c.openResult));
            if (c.openResult == ERROR_SUCCESS)
                EXPECT_CALL(*key, QueryStringValueToString(StrEq(c.version.c_str()), _))
                    .WillOnce(DoAll(SetArgReferee<1>(c.data), Return(c.queryResult)));
        }
        EXPECT_EQ(library->isBlockedVersion(L"c:\\lib", L"other.dll"), c.blocked);
        testing::Mock::VerifyAndClearExpectations(versionInfo.get());
        testing::Mock::VerifyAndClearExpectations(key.get());
    }
}

} // namespace
