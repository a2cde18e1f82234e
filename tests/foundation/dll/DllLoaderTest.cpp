#include "foundation/dll/DllLoader.h"

#include "DllMocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using testing::_;
using testing::DoAll;
using testing::Eq;
using testing::Return;
using testing::SetArgPointee;
using testing::StrictMock;
using testing::Throw;

const HMODULE kModule = reinterpret_cast<HMODULE>(0x7000);
const wchar_t* const kPath = L"C:\\Lib\\Plugin.dll";

class DllLoaderTest : public tova::test::LoggedTest {
protected:
    std::shared_ptr<StrictMock<tova::test::DllAPIMock>> api =
        std::make_shared<StrictMock<tova::test::DllAPIMock>>();
    Ostrel::DllLoader loader{api};
};

TEST_F(DllLoaderTest, ANullHandleAddressFailsWithoutAnyPlatformCall) {
    EXPECT_FALSE(loader.loadDLL(kPath, nullptr));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_WARNING, L"Invalid pHandle specified. Exiting."));
}

TEST_F(DllLoaderTest, TakesOverALibraryAlreadyInTheProcessWithoutLoadingIt) {
    EXPECT_CALL(*api, getModuleHandleEx(0u, testing::StrEq(kPath), _))
        .WillOnce(DoAll(SetArgPointee<2>(kModule), Return(true)));
    HMODULE handle = nullptr;
    EXPECT_TRUE(loader.loadDLL(kPath, &handle));
    EXPECT_EQ(handle, kModule);
}

TEST_F(DllLoaderTest, LoadsTheFullPathWhenTheLibraryIsNotInTheProcess) {
    testing::InSequence order;
    EXPECT_CALL(*api, getModuleHandleEx(0u, testing::StrEq(kPath), _)).WillOnce(Return(false));
    EXPECT_CALL(*api, loadLibrary(testing::StrEq(kPath), _))
        .WillOnce(DoAll(SetArgPointee<1>(kModule), Return(true)));
    HMODULE handle = nullptr;
    EXPECT_TRUE(loader.loadDLL(kPath, &handle));
    EXPECT_EQ(handle, kModule);
}

TEST_F(DllLoaderTest, AFailedOrThrowingLoadIsLoggedWithItsStatus) {
    EXPECT_CALL(*api, getModuleHandleEx(_, _, _)).WillRepeatedly(Return(false));
    EXPECT_CALL(*api, loadLibrary(_, _)).WillOnce(Return(false)).WillOnce(Throw(std::runtime_error("boom")));
    HMODULE handle = nullptr;
    EXPECT_FALSE(loader.loadDLL(kPath, &handle));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to load library. Error code: MODULE_STATUS_UNSUCCESSFUL(2147483650)."));
    EXPECT_FALSE(loader.loadDLL(kPath, &handle));
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to load library. Error code: MODULE_STATUS_UNKNOWN_EXCEPTION(2147483663)."));
    for (const auto& line : lines()) {
        EXPECT_EQ(line.file, L"dll\\DllLoader");
        EXPECT_EQ(line.function, L"Ostrel::DllLoader::loadDLL");
    }
}

TEST_F(DllLoaderTest, GetProcAddressGivesNullForAMissingOrThrowingLookup) {
    const FARPROC address = tova::test::fakeExport(0x1234);
    EXPECT_CALL(*api, getProcAddress(kModule, testing::StrEq("CreateObject"))).WillOnce(Return(address));
    EXPECT_CALL(*api, getProcAddress(kModule, testing::StrEq("Missing"))).WillOnce(Return(nullptr));
    EXPECT_CALL(*api, getProcAddress(kModule, testing::StrEq("Throwing")))
        .WillOnce(Throw(std::runtime_error("boom")));

    EXPECT_EQ(loader.getProcAddress(kModule, "CreateObject"), address);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(loader.getProcAddress(kModule, "Missing"), nullptr);
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_WARNING,
                       L"getProcAddress was unsuccessful in finding the handle's address"));
    EXPECT_EQ(loader.getProcAddress(kModule, "Throwing"), nullptr);
}

TEST_F(DllLoaderTest, FreeDLLForwardsTheResult) {
    EXPECT_CALL(*api, freeLibrary(kModule)).WillOnce(Return(true)).WillOnce(Return(false));
    EXPECT_TRUE(loader.freeDLL(kModule));
    EXPECT_FALSE(loader.freeDLL(kModule));
}

} // namespace
