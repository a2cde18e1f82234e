#pragma once
// Starts a program by its Windows command line, waits for it and gives its exit code.
#include "wincompat/windows.h"

#include <string>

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

} // namespace tova::test
