// Modules: Windows file names, handles from addresses, loading libraries and finding their exports, and
// the built-in system libraries.
#include "process_helpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

namespace {

namespace fs = std::filesystem;

int ownFunction() {
    return 42;
}

std::wstring moduleName(HMODULE module) {
    wchar_t name[1024];
    DWORD length = GetModuleFileNameW(module, name, 1024);
    return std::wstring(name, length);
}

// The host file of the system's zlib, found by loading it once.
fs::path zlibFile() {
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return {};
    link_map* map = nullptr;
    dlinfo(library, RTLD_DI_LINKMAP, &map);
    fs::path path = map ? fs::path(map->l_name) : fs::path();
    dlclose(library);
    return path;
}

using ZlibVersion = const char* (*)();

TEST(GetModuleFileNameW, ProgramPathIsAWindowsPath) {
    std::wstring expected = wincompat::toWindowsPath(fs::read_symlink("/proc/self/exe"));
    wchar_t name[MAX_PATH];
    SetLastError(77);
    DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(std::wstring(name, length), expected);
    EXPECT_EQ(expected.rfind(L"Z:\\", 0), 0u);
}

TEST(GetModuleFileNameW, CutsToTheBufferAsWindowsDoes) {
    std::wstring full = moduleName(nullptr);
    wchar_t name[5] = {L'x', L'x', L'x', L'x', L'x'};
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(name), full.substr(0, 4));
    std::vector<wchar_t> exact(full.size());
    EXPECT_EQ(GetModuleFileNameW(nullptr, exact.data(), static_cast<DWORD>(exact.size())), full.size());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x10), name, 5), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(GetModuleHandleExW, FromAnOwnAddressGivesTheProgram) {
    HMODULE fromAddress = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&ownFunction), &fromAddress));
    EXPECT_EQ(fromAddress, GetModuleHandleW(nullptr));
    EXPECT_EQ(moduleName(fromAddress), moduleName(nullptr));
    // The program file has no extension: a trailing dot keeps ".dll" from being added to the name.
    EXPECT_EQ(GetModuleHandleW((fs::read_symlink("/proc/self/exe").filename().wstring() + L".").c_str()),
              fromAddress);
    MEMORY_BASIC_INFORMATION memory{};
    ASSERT_EQ(VirtualQuery(reinterpret_cast<LPCVOID>(&ownFunction), &memory, sizeof(memory)), sizeof(memory));
    EXPECT_EQ(memory.AllocationBase, static_cast<PVOID>(fromAddress));
    EXPECT_EQ(memory.Type, static_cast<DWORD>(MEM_IMAGE));
    HMODULE none = reinterpret_cast<HMODULE>(1);
    EXPECT_FALSE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(8), &none));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LoadLibraryExW, LoadsFindsExportsAndFrees) {
    fs::path zlib = zlibFile();
    ASSERT_FALSE(zlib.empty());
    fs::path system32 = wincompat::machineRoot() / "drive_c" / "Windows" / "System32";
    fs::copy_file(zlib, system32 / "ZLib1.dll", fs::copy_options::overwrite_existing);

    HMODULE library = LoadLibraryExW(LR"(C:\WINDOWS\system32\zlib1.dll)", nullptr, 0);
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_EQ(moduleName(library), LR"(C:\Windows\System32\ZLib1.dll)");
    FARPROC version = GetProcAddress(library, "zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STRNE(reinterpret_cast<ZlibVersion>(reinterpret_cast<void*>(version))(), "");
    HMODULE fromAddress = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(version), &fromAddress));
    EXPECT_EQ(fromAddress, library);
    // Only the library's own exports: not those of the C library it uses.
    EXPECT_EQ(GetProcAddress(library, "malloc"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(library, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    // A load by name finds the same module; each load needs its free.
    EXPECT_EQ(GetModuleHandleW(L"zlib1"), library);
    EXPECT_EQ(LoadLibraryW(L"ZLIB1.DLL"), library);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(L"zlib1.dll"), library);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(L"zlib1.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// A loaded library is the same module whatever path reaches its file: another case, a symbolic link, a
// hard link in another folder. Each such load raises its count; a copy of the file is another module.
TEST(LoadLibraryExW, AnyPathToALoadedFileGivesTheSameModule) {
    fs::path zlib = zlibFile();
    ASSERT_FALSE(zlib.empty());
    fs::path drive = wincompat::machineRoot() / "drive_c";
    fs::path file = drive / "Windows" / "System32" / "zsame.dll";
    fs::create_directories(drive / "Links");
    fs::copy_file(zlib, file, fs::copy_options::overwrite_existing);
    fs::create_symlink(file, drive / "Links" / "zlinked.dll");
    fs::create_hard_link(file, drive / "Links" / "zhard.dll");
    fs::copy_file(zlib, drive / "Links" / "zcopy.dll");

    HMODULE library = LoadLibraryExW(LR"(C:\Windows\System32\zsame.dll)", nullptr, 0);
    ASSERT_NE(library, nullptr) << GetLastError();
    const std::vector<std::wstring> samePaths = {LR"(C:\WINDOWS\SYSTEM32\ZSAME.DLL)",
                                                 LR"(C:\Links\zlinked.dll)", LR"(C:\links\ZHARD)"};
    for (const auto& path : samePaths) {
        EXPECT_EQ(GetModuleHandleW(path.c_str()), library) << path;
        EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, 0), library) << path;
    }
    HMODULE copy = LoadLibraryExW(LR"(C:\Links\zcopy.dll)", nullptr, 0);
    ASSERT_NE(copy, nullptr) << GetLastError();
    EXPECT_NE(copy, library);
    EXPECT_TRUE(FreeLibrary(copy));

    // One free for each load: the module stays until the last one.
    for (size_t load = 0; load < samePaths.size(); ++load) {
        EXPECT_TRUE(FreeLibrary(library));
        EXPECT_EQ(GetModuleHandleW(LR"(C:\Links\zlinked.dll)"), library);
    }
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(LR"(C:\Links\zlinked.dll)"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Loaded again after its unload, it is found again.
    library = LoadLibraryExW(LR"(C:\Links\zhard.dll)", nullptr, 0);
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_EQ(GetModuleHandleW(LR"(C:\Windows\System32\zsame.dll)"), library);
    EXPECT_TRUE(FreeLibrary(library));
}

TEST(LoadLibraryExW, SearchesTheDefaultFoldersForANameWithoutFolder) {
    fs::path zlib = zlibFile();
    ASSERT_FALSE(zlib.empty());
    fs::copy_file(zlib, wincompat::machineRoot() / "drive_c" / "Windows" / "System32" / "zsearch.dll");
    ASSERT_TRUE(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32));
    HMODULE library = LoadLibraryW(L"ZSEARCH");
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_EQ(moduleName(library), LR"(C:\Windows\System32\zsearch.dll)");
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_FALSE(SetDefaultDllDirectories(0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LoadLibraryExW, FailuresGiveTheWindowsCodes) {
    fs::path system32 = wincompat::machineRoot() / "drive_c" / "Windows" / "System32";
    std::ofstream(system32 / "notalib.dll") << "text, not a library\n";
    EXPECT_EQ(LoadLibraryExW(LR"(C:\Windows\System32\missing.dll)", nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(L"missing-everywhere"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryExW(LR"(C:\Windows\System32\notalib.dll)", nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x10)));
}

TEST(BuiltinModules, Kernel32AndAdvapi32AreAlwaysLoaded) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetModuleHandleW(L"KERNEL32"), kernel32);
    EXPECT_EQ(LoadLibraryExW(LR"(C:\Windows\System32\kernel32.dll)", nullptr, 0), kernel32);
    EXPECT_EQ(moduleName(kernel32), LR"(C:\Windows\System32\kernel32.dll)");
    using SetDirectories = BOOL (*)(DWORD);
    FARPROC set = GetProcAddress(kernel32, "SetDefaultDllDirectories");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(set))(LOAD_LIBRARY_SEARCH_SYSTEM32),
              TRUE);
    EXPECT_NE(GetProcAddress(kernel32, "IsWow64Process"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(kernel32));

    HMODULE advapi32 = GetModuleHandleW(L"Advapi32.dll");
    ASSERT_NE(advapi32, nullptr);
    EXPECT_NE(advapi32, kernel32);
    EXPECT_EQ(LoadLibraryExW(LR"(C:\Windows\System32\advapi32.dll)", nullptr, 0), advapi32);
    for (const char* name :
         {"RegDeleteKeyExW", "RegGetKeySecurity", "SetEntriesInAclW", "AllocateAndInitializeSid"})
        EXPECT_NE(GetProcAddress(advapi32, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(advapi32, "SetDefaultDllDirectories"), nullptr);
}

} // namespace
