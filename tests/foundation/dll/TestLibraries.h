// The libraries built for these tests (libraries/CMakeLists.txt) and places to put them on the test machine.
#pragma once

#include "test_machine.h"

#include "wincompat/windows.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace tova::test {

// The host path of a built test library: "Plugin.dll", "Unversioned.dll", "Partial.dll".
inline std::filesystem::path builtLibrary(const std::string& fileName) {
    return std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "dll-libraries" / fileName;
}

// The Windows form of a host path ("Z:\..." outside the machine root).
inline std::wstring windowsPath(const std::filesystem::path& host) {
    std::wstring path = L"Z:" + host.wstring();
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// The host path of a folder of drive C ("Tova\\First" is C:\Tova\First), made when missing.
inline std::filesystem::path machineFolder(const std::wstring& relative) {
    std::wstring host = relative;
    std::replace(host.begin(), host.end(), L'\\', L'/');
    std::filesystem::path folder = testMachineRoot() / "drive_c" / host;
    std::filesystem::create_directories(folder);
    return folder;
}

// Copies a built library into a folder of drive C under the given file name; returns the C: folder.
inline std::wstring installLibrary(const std::string& library, const std::wstring& folder,
                                   const std::wstring& fileName) {
    std::filesystem::copy_file(builtLibrary(library), machineFolder(folder) / fileName,
                               std::filesystem::copy_options::overwrite_existing);
    return L"C:\\" + folder;
}

// True when the library at path is in the process (its reference count unchanged).
inline bool isLoaded(const std::wstring& path) {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module) != FALSE;
}

} // namespace tova::test
