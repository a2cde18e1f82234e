#include "foundation/dll/SecureDllLoading.h"

#include "TestLibraries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Substitutes of the platform calls: what kernel32 and its export look like in one case.
struct FakePlatform {
    static inline bool hasKernel32 = true;
    static inline bool hasExport = true;
    static inline BOOL result = TRUE;
    static inline std::wstring moduleAsked;
    static inline std::string exportAsked;
    static inline int calls = 0;
    static inline DWORD flagsGiven = 0;

    static HMODULE getModuleHandle(LPCWSTR name) {
        moduleAsked = name;
        return hasKernel32 ? reinterpret_cast<HMODULE>(0x5000) : nullptr;
    }
    static FARPROC getProcAddress(HMODULE module, LPCSTR name) {
        exportAsked = name;
        if (module != reinterpret_cast<HMODULE>(0x5000) || !hasExport)
            return nullptr;
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&setDefaultDllDirectories));
    }
    static BOOL setDefaultDllDirectories(DWORD flags) {
        ++calls;
        flagsGiven = flags;
        return result;
    }
    static Ostrel::SecureDllLoadingCalls table() { return {&getModuleHandle, &getProcAddress}; }
};

TEST(SecureDllLoading, RestrictsTheSearchToSystem32ThroughTheKernel32Export) {
    FakePlatform::calls = 0;
    EXPECT_TRUE(Ostrel::initializeSecureDllLoading(FakePlatform::table()));
    EXPECT_EQ(FakePlatform::moduleAsked, L"kernel32.dll");
    EXPECT_EQ(FakePlatform::exportAsked, "SetDefaultDllDirectories");
    EXPECT_EQ(FakePlatform::calls, 1);
    EXPECT_EQ(FakePlatform::flagsGiven, 0x800u);
}

TEST(SecureDllLoading, FailsWithoutKernel32OrItsExport) {
    FakePlatform::calls = 0;
    FakePlatform::hasKernel32 = false;
    EXPECT_FALSE(Ostrel::initializeSecureDllLoading(FakePlatform::table()));
    FakePlatform::hasKernel32 = true;
    FakePlatform::hasExport = false;
    EXPECT_FALSE(Ostrel::initializeSecureDllLoading(FakePlatform::table()));
    FakePlatform::hasExport = true;
    EXPECT_EQ(FakePlatform::calls, 0);
}

TEST(SecureDllLoading, SucceedsOnlyWhenTheCallReturnsExactlyOne) {
    for (BOOL result : {FALSE, 2, -1}) {
        FakePlatform::result = result;
        EXPECT_FALSE(Ostrel::initializeSecureDllLoading(FakePlatform::table())) << result;
    }
    FakePlatform::result = TRUE;
}

// On this machine: afterwards a library named without a folder is looked for in System32 only, no longer in
// the current folder.
TEST(SecureDllLoading, OnThePlatformTakesTheCurrentFolderOutOfTheSearch) {
    const std::filesystem::path current = tova::test::machineFolder(L"SecureCurrent");
    std::filesystem::copy_file(tova::test::builtLibrary("Plugin.dll"), current / "SecureSearch.dll");
    std::filesystem::copy_file(tova::test::builtLibrary("Unversioned.dll"),
                               tova::test::machineFolder(L"Windows\\System32") / "SysOnly.dll");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(current);

    HMODULE before = LoadLibraryExW(L"SecureSearch.dll", nullptr, 0);
    EXPECT_NE(before, nullptr) << "the standard search takes the current folder";
    FreeLibrary(before);
    ASSERT_FALSE(tova::test::isLoaded(L"SecureSearch.dll"));

    EXPECT_TRUE(initializeSecureDllLoading());
    EXPECT_EQ(LoadLibraryExW(L"SecureSearch.dll", nullptr, 0), nullptr);
    HMODULE system = LoadLibraryExW(L"SysOnly.dll", nullptr, 0);
    EXPECT_NE(system, nullptr);
    FreeLibrary(system);
    std::filesystem::current_path(previous);
}

} // namespace
