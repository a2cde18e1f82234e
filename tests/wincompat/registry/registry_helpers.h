// Helpers of the registry tests: a scratch key per test, typed reads and writes, and the helper program.
#pragma once

#include "run_program.h"
#include "test_machine.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tova::test {

// HKLM\SOFTWARE\TovaTests\<test name>, made fresh for the test and removed after it.
class ScratchKey {
public:
    ScratchKey() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = L"SOFTWARE\\TovaTests\\" + wincompat::fromUtf8(info->test_suite_name()) + L"." +
                wincompat::fromUtf8(info->name());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    ~ScratchKey() {
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY get() const { return key_; }
    const std::wstring& path() const { return path_; }
    std::wstring sub(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

inline LSTATUS setString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

inline LSTATUS setDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value's data and type as the W function returns them; the status of the call.
struct Read {
    LSTATUS status = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

inline Read readValue(HKEY key, const wchar_t* name) {
    Read read;
    DWORD size = 0;
    read.status = RegQueryValueExW(key, name, nullptr, &read.type, nullptr, &size);
    if (read.status != ERROR_SUCCESS)
        return read;
    read.data.resize(size);
    read.status = RegQueryValueExW(key, name, nullptr, &read.type, read.data.data(), &size);
    read.data.resize(size);
    return read;
}

inline std::wstring readString(HKEY key, const wchar_t* name) {
    Read read = readValue(key, name);
    EXPECT_EQ(read.status, ERROR_SUCCESS);
    std::wstring text(read.data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), read.data.data(), text.size() * sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

inline HKEY openKey(HKEY root, const std::wstring& path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path.c_str(), 0, access, &key), ERROR_SUCCESS) << wincompat::toUtf8(path);
    return key;
}

inline bool keyExists(HKEY root, const std::wstring& path, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, access, &key);
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The names of a key's subkeys or values, in the order they enumerate; names of up to `capacity`
// characters.
inline std::vector<std::wstring> enumeratedNames(HKEY key, bool values, DWORD capacity) {
    std::vector<std::wstring> names;
    std::vector<wchar_t> name(capacity);
    for (DWORD index = 0;; ++index) {
        DWORD chars = capacity;
        LSTATUS status =
            values ? RegEnumValueW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr)
                   : RegEnumKeyExW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.emplace_back(name.data(), chars);
    }
}

inline std::vector<std::wstring> subkeyNames(HKEY key, DWORD capacity = 256) {
    return enumeratedNames(key, false, capacity);
}

inline std::vector<std::wstring> valueNamesInOrder(HKEY key, DWORD capacity = 256) {
    return enumeratedNames(key, true, capacity);
}

// Runs the helper program registry_tool with the arguments (each quoted) and returns its exit code.
inline DWORD runTool(const std::vector<std::wstring>& arguments) {
    return runTestProgram("registry_tool", arguments);
}

// How registry_tool ended when started straight from the host, as from a shell.
struct HostRun {
    int exitStatus = -1; // the low byte of its exit code; -1 when a signal ended it
    int signal = 0;      // the signal that ended it, if one did
    std::string output;  // its standard output (it ends with the status of its work, in full)
};

// Runs registry_tool from the host (not through CreateProcessW, which hands a child this process's machine
// and marks) with `environment` ("NAME=value" each) in place of this process's variables of those names.
inline HostRun runToolFromHost(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment) {
    static int runs = 0;
    const std::filesystem::path output = testMachineRoot() / ("registry_tool." + std::to_string(++runs));
    std::string program = (std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "registry_tool").string();
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        bool replaced = false;
        for (const auto& given : environment)
            replaced = replaced || variable.substr(0, variable.find('=')) == given.substr(0, given.find('='));
        if (!replaced)
            variables.emplace_back(variable);
    }
    std::vector<char*> argv, envp;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    HostRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    std::ifstream in(output);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

} // namespace tova::test
