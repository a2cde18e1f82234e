// The module host as a process of the test's machine: started with a command line, stopped by a signal.
#pragma once

#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tova::test {

struct HostProcess {
    PROCESS_INFORMATION info{};
    bool started = false;

    // program: the host's Windows path; arguments: the text after the quoted program path.
    HostProcess(const std::wstring& program, const std::wstring& arguments) {
        std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &info);
    }
    ~HostProcess() {
        if (!started)
            return;
        if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) {
            kill(static_cast<pid_t>(info.dwProcessId), SIGKILL);
            WaitForSingleObject(info.hProcess, 60000);
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool signal(int number) { return kill(static_cast<pid_t>(info.dwProcessId), number) == 0; }
    DWORD exitCode() {
        if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0)
            return 0xFFFFFFFF;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the file holds `text`; true when it does before the deadline.
inline bool waitForText(const std::filesystem::path& path, const std::string& text,
                        std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (readText(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace tova::test
