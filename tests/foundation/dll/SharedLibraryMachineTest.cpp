// The loader on the test machine: built libraries, the real file system, the real block list.
#include "foundation/config/CObfuscatedRegKey.h"
#include "foundation/dll/SharedLibrary.h"

#include "DllMocks.h"
#include "TestLibraries.h"
#include "module/status/ModuleException.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using tova::test::installLibrary;
using tova::test::isLoaded;

// The Windows path of the module that holds an address.
std::wstring moduleFileOf(FARPROC address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(address)), &module))
        return L"";
    std::array<wchar_t, 1024> path{};
    GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    return path.data();
}

// Writes a blocked version into the library block list (scrambled, as the installer writes it).
void blockVersion(const std::wstring& lowerCaseName, const std::wstring& valueName,
                  const std::wstring& data) {
    Tembra::CObfuscatedRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Varnex\\Solune\\List\\" + lowerCaseName).c_str()),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(valueName.c_str(), data.c_str()), ERROR_SUCCESS);
}

class SharedLibraryMachineTest : public tova::test::LoggedTest {};

TEST_F(SharedLibraryMachineTest, LoadsFromTheFirstFolderThatHoldsTheLibrary) {
    const std::wstring first = installLibrary("Plugin.dll", L"Tova\\First", L"Plugin.dll");
    const std::wstring second = installLibrary("Plugin.dll", L"Tova\\Second", L"Plugin.dll");
    const std::wstring path = first + L"\\Plugin.dll";
    {
        Ostrel::SharedLibrary library(
            {L"Plugin.dll", {L"$(Solune.InstallDir)", L"C:\\Tova\\Empty", first + L"\\", second}});
        const auto* functions = library.getFunctions();
        ASSERT_NE(functions->CreateObject, nullptr);
        ASSERT_NE(functions->ReleaseObject, nullptr);
        ASSERT_NE(functions->GetVersionStr, nullptr);
        ASSERT_NE(functions->GetVersionNum, nullptr);
        EXPECT_EQ(moduleFileOf(functions->GetVersionNum), path);
        auto versionNum =
            reinterpret_cast<std::uint32_t (*)()>(reinterpret_cast<void*>(functions->GetVersionNum));
        EXPECT_EQ(versionNum(), 0x01020304u);
        EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_NORMAL, L"Loading Plugin.dll from " + first + L"."));
    }
    EXPECT_FALSE(isLoaded(path)) << "freed by the destructor";
}

TEST_F(SharedLibraryMachineTest, ALibraryInTheCurrentFolderIsNotTakenThroughAnUnresolvedOrEmptyFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path current = tova::test::machineFolder(L"Current");
    installLibrary("Plugin.dll", L"Current", L"Plugin.dll");
    installLibrary("Plugin.dll", L"Current\\$(Solune.InstallDir)", L"Plugin.dll");
    installLibrary("Plugin.dll", L"Current\\$(No.Such.Macro)", L"Plugin.dll");
    std::filesystem::current_path(current);

    std::optional<std::string> thrown;
    try {
        Ostrel::SharedLibrary library(
            {L"Plugin.dll", {L"$(Solune.InstallDir)", L"$(No.Such.Macro)", L"", L"."}});
    } catch (const Ostrel::ModuleException& exception) {
        thrown = exception.what();
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(thrown, "Failed to load library");
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR, L"Failed to find valid path for library: Plugin.dll."));
    EXPECT_FALSE(isLoaded(L"C:\\Current\\Plugin.dll"));
    EXPECT_FALSE(isLoaded(L"C:\\Current\\$(Solune.InstallDir)\\Plugin.dll"));
}

TEST_F(SharedLibraryMachineTest, ALibraryBlockedByItsFileVersionIsRefusedEvenWhenAlreadyLoaded) {
    const std::wstring folder = installLibrary("Plugin.dll", L"Tova\\Blocked", L"Blocked.dll");
    const std::wstring path = folder + L"\\Blocked.dll";
    blockVersion(L"blocked.dll", L"1.2.3.4", L"1.2.3.4");

    HMODULE loaded = LoadLibraryExW(path.c_str(), nullptr, 0);
    ASSERT_NE(loaded, nullptr);
    try {
        Ostrel::SharedLibrary library({L"Blocked.dll", {folder}});
        ADD_FAILURE() << "a blocked library was loaded";
    } catch (const Ostrel::ModuleException& exception) {
        EXPECT_STREQ(exception.what(), "Failed to load library");
    }
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_INFORMATION, L"Blocked library: " + path + L"."));
    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_FALSE(isLoaded(path)) << "the refused load took no reference";
}

TEST_F(SharedLibraryMachineTest, TheBlockListNamesExactVersionsAndNeverTheHostsOwnLibraries) {
    const std::wstring folder = installLibrary("Plugin.dll", L"Tova\\Listed", L"Listed.dll");
    blockVersion(L"listed.dll", L"1.2.3.4", L"1.2.3.5");
    blockVersion(L"listed.dll", L"1.2.3.5", L"1.2.3.5");
    EXPECT_NO_THROW(Ostrel::SharedLibrary({L"Listed.dll", {folder}}))
        << "its version's value holds another text";

    installLibrary("Plugin.dll", L"Tova\\Host", L"OMBREL.DLL");
    installLibrary("Unversioned.dll", L"Tova\\Host", L"Unversioned.dll");
    blockVersion(L"ombrel.dll", L"1.2.3.4", L"1.2.3.4");
    blockVersion(L"unversioned.dll", L"", L"");
    EXPECT_NO_THROW(Ostrel::SharedLibrary({L"Ombrel.dll", {L"C:\\Tova\\Host"}})) << "never blocked";
    EXPECT_NO_THROW(Ostrel::SharedLibrary({L"Unversioned.dll", {L"C:\\Tova\\Host"}}))
        << "no version resource";
}

TEST_F(SharedLibraryMachineTest, ALibraryAlreadyInTheProcessIsTakenOverWithBalancedReferences) {
    const std::wstring path = installLibrary("Plugin.dll", L"Tova\\Shared", L"Plugin.dll") + L"\\Plugin.dll";
    HMODULE loaded = LoadLibraryExW(path.c_str(), nullptr, 0);
    ASSERT_NE(loaded, nullptr);
    {
        Ostrel::SharedLibrary library({L"Plugin.dll", {L"C:\\Tova\\Shared"}});
        EXPECT_EQ(moduleFileOf(library.getFunctions()->CreateObject), path);
    }
    EXPECT_TRUE(isLoaded(path)) << "the earlier load still holds it";
    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_FALSE(isLoaded(path));
}

TEST_F(SharedLibraryMachineTest, ALibraryWithoutAllFourExportsIsFreedBeforeTheConstructorThrows) {
    const std::wstring path =
        installLibrary("Partial.dll", L"Tova\\Partial", L"Partial.dll") + L"\\Partial.dll";
    try {
        Ostrel::SharedLibrary library({L"Partial.dll", {L"C:\\Tova\\Partial"}});
        ADD_FAILURE() << "a library without GetVersionStr was accepted";
    } catch (const Ostrel::ModuleException& exception) {
        EXPECT_STREQ(exception.what(), "Failed to import functions from library");
    }
    EXPECT_TRUE(logged(ETWLogging::LOG_LEVEL_ERROR,
                       L"Failed to load GetVersionStr function from library: Partial.dll."));
    EXPECT_FALSE(isLoaded(path));
}

} // namespace
