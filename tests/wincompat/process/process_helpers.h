// Helpers of the process tests: the helper programs' Windows paths, quoting by the Windows rules, and
// reading back what echo_args recorded.
#pragma once

#include "test_machine.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tova::test {

inline std::wstring helperProgram(const char* stem) {
    return wincompat::toWindowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / stem);
}

// One argument, always quoted: backslashes before a quote and at the end doubled, quotes escaped.
inline std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// A fresh file in the test's machine root, named for the caller.
inline std::filesystem::path scratchFile(const std::string& name) {
    return testMachineRoot() / name;
}

// The records echo_args wrote: command line, session, bitness, then the arguments.
inline std::vector<std::wstring> readRecords(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::wstring> records;
    size_t length = 0;
    char colon = 0;
    while (in >> length >> std::noskipws >> colon >> std::skipws) {
        std::string bytes(length, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(length));
        in.get(); // the line end
        records.push_back(wincompat::fromUtf8(bytes));
    }
    return records;
}

struct Started {
    PROCESS_INFORMATION info{};
    BOOL created = FALSE;
    DWORD error = 0;
};

inline Started start(std::wstring commandLine) {
    Started started;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    started.created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0x08000020,
                                     nullptr, nullptr, &startup, &started.info);
    started.error = started.created ? 0 : GetLastError();
    return started;
}

inline void closeBoth(const PROCESS_INFORMATION& info) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// Waits up to `limit` for `condition`.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace tova::test
