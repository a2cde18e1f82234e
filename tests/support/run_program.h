#pragma once
// Starts a program by its Windows command line, waits for it and gives its exit code.
#include "wincompat/testing.h"
#include "wincompat/windows.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tova::test {

// The exit code of the program that `commandLine` names, or 0xDEADBEEF when it cannot be started.
// `environment` is a Unicode environment block, or null for the caller's own environment.
inline DWORD runAndWait(std::wstring commandLine, std::wstring* environment = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0,
                        environment != nullptr ? environment->data() : nullptr, nullptr, &startup, &info))
        return 0xDEADBEEF;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0xDEADBEEF;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// The Windows command line of the test's helper program `name` (built into the test programs' folder) with
// each argument quoted.
inline std::wstring testProgramCommandLine(const char* name, const std::vector<std::wstring>& arguments) {
    std::wstring line =
        L"\"" + wincompat::toWindowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / name) + L"\"";
    for (const auto& argument : arguments)
        line += L" \"" + argument + L"\"";
    return line;
}

// The exit code of the test's helper program `name`, run with each argument quoted; 0xDEADBEEF when it
// cannot be started.
inline DWORD runTestProgram(const char* name, const std::vector<std::wstring>& arguments) {
    return runAndWait(testProgramCommandLine(name, arguments));
}

} // namespace tova::test
