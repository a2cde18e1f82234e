// The host bus libraries built for these tests (libraries/CMakeLists.txt), places for them on the test
// machine, and a look inside a loaded one.
#pragma once

#include "test_machine.h"

#include "logging/LogCapture.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tova::test {

// The host path of a built library: "BusLoopback.dll", "BusNoTable.dll", "BusNoHandle.dll",
// "BusStuckRelease.dll".
inline std::filesystem::path builtBusLibrary(const std::string& fileName) {
    return std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "bus-libraries" / fileName;
}

// The Windows form of a host path ("Z:\..." outside the machine root).
inline std::wstring windowsPath(const std::filesystem::path& host) {
    std::wstring path = L"Z:" + host.wstring();
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// The Windows folder that holds the built libraries.
inline std::wstring builtBusLibraryFolder() {
    return windowsPath(builtBusLibrary("BusLoopback.dll").parent_path());
}

// The host path of a folder of drive C ("Solune" is C:\Solune), made when missing.
inline std::filesystem::path machineFolder(const std::wstring& relative) {
    std::wstring host = relative;
    std::replace(host.begin(), host.end(), L'\\', L'/');
    std::filesystem::path folder = testMachineRoot() / "drive_c" / host;
    std::filesystem::create_directories(folder);
    return folder;
}

// Copies a built file into a folder of drive C under the given name.
inline void installFile(const std::filesystem::path& built, const std::wstring& folder,
                        const std::wstring& fileName) {
    std::filesystem::copy_file(built, machineFolder(folder) / fileName,
                               std::filesystem::copy_options::overwrite_existing);
}

// Registers C:\<folder> as the module host's install folder ("Install Dir" under HKLM
// "SOFTWARE\VARNEX\SOLUNE").
inline void registerInstallFolder(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VARNEX\\SOLUNE", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring path = L"C:\\" + folder;
    const LSTATUS status =
        RegSetValueExW(key, L"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
}

// Forgets the install folder and removes the folders C:\App and C:\Solune, so that a test starts without a
// bus library whether or not an earlier test of the process installed one.
inline void removeBusInstallations() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VARNEX\\SOLUNE", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(key, L"Install Dir");
        RegCloseKey(key);
    }
    for (const char* folder : {"App", "Solune"})
        std::filesystem::remove_all(testMachineRoot() / "drive_c" / folder);
}

// True when the library at path is in the process (its reference count unchanged).
inline bool isLoaded(const std::wstring& path) {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module) != FALSE;
}

// A look inside a loaded test bus library (which must stay loaded while this is used).
class BusLibraryProbe {
public:
    explicit BusLibraryProbe(const std::wstring& path) {
        HMODULE module = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module))
            return;
        m_takeJournal = reinterpret_cast<TakeJournal>(
            reinterpret_cast<void*>(GetProcAddress(module, "TestBusTakeJournal")));
        m_openHandles = reinterpret_cast<OpenHandles>(
            reinterpret_cast<void*>(GetProcAddress(module, "TestBusOpenHandles")));
    }

    bool valid() const { return m_takeJournal != nullptr && m_openHandles != nullptr; }

    // The table entries called since the last take, separated by blanks.
    std::string takeJournal() const {
        std::array<char, 4096> text{};
        m_takeJournal(text.data(), text.size());
        return text.data();
    }
    std::uint32_t openHandles() const { return m_openHandles(); }

private:
    using TakeJournal = std::size_t (*)(char*, std::size_t);
    using OpenHandles = std::uint32_t (*)();
    TakeJournal m_takeJournal = nullptr;
    OpenHandles m_openHandles = nullptr;
};

// A test that sees every log line its code writes.
class LoggedBusTest : public ::testing::Test {
protected:
    LogCapture& capture = LogCapture::install();

    void SetUp() override { capture.take(); }

    // Every line so far.
    const std::vector<LogRecord>& lines() {
        for (LogRecord& line : capture.take())
            m_lines.push_back(std::move(line));
        return m_lines;
    }
    // The first line at level that holds text, or null.
    const LogRecord* findLine(unsigned level, const std::wstring& text) {
        for (const LogRecord& line : lines())
            if (line.level == level && line.text.find(text) != std::wstring::npos)
                return &line;
        return nullptr;
    }

private:
    std::vector<LogRecord> m_lines;
};

} // namespace tova::test
