#include "foundation/wrappers/DllAPI.h"

#include "DllMocks.h"
#include "TestLibraries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tova::test::LoggedTest;

class DllAPITest : public LoggedTest {
protected:
    Ostrel::DllAPI api;
};

TEST_F(DllAPITest, AFailedLoadLogsTheLastError) {
    HMODULE handle = reinterpret_cast<HMODULE>(0x1);
    EXPECT_FALSE(api.loadLibrary(L"C:\\Missing\\Plugin.dll", &handle));
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].level, ETWLogging::LOG_LEVEL_ERROR);
    EXPECT_EQ(lines()[0].text, L"LoadLibrary Failed. GLE: 126");
    EXPECT_EQ(lines()[0].file, L"wrappers\\DllAPI");
    EXPECT_EQ(lines()[0].function, L"Ostrel::DllAPI::loadLibrary");
}

TEST_F(DllAPITest, GetModuleHandleExWithoutFlagsCountsLikeALoad) {
    const std::wstring path =
        tova::test::installLibrary("Plugin.dll", L"Api", L"Plugin.dll") + L"\\Plugin.dll";
    HMODULE loaded = nullptr;
    ASSERT_TRUE(api.loadLibrary(path.c_str(), &loaded));
    HMODULE taken = nullptr;
    ASSERT_TRUE(api.getModuleHandleEx(0, path.c_str(), &taken));
    EXPECT_EQ(taken, loaded);
    EXPECT_NE(api.getProcAddress(loaded, "CreateObject"), nullptr);
    EXPECT_EQ(api.getProcAddress(loaded, "NoSuchExport"), nullptr);

    EXPECT_TRUE(api.freeLibrary(loaded));
    EXPECT_TRUE(tova::test::isLoaded(path)) << "the second reference keeps it";
    EXPECT_TRUE(api.freeLibrary(taken));
    EXPECT_FALSE(tova::test::isLoaded(path));
    HMODULE none = nullptr;
    EXPECT_FALSE(api.getModuleHandleEx(0, path.c_str(), &none));
}

} // namespace
