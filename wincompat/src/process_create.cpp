// CreateProcessW and CreateProcessAsUserW: the program named by the command line (or the application
// name) runs with posix_spawn and receives the exact command line, its session and the parent's bitness
// through its environment, and a pipe for its 32-bit exit code.
#include "internal/command_line.h"
#include "internal/process_objects.h"
#include "internal/process_state.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

extern char** environ;

namespace wincompat {
namespace {

namespace fs = std::filesystem;

struct Failure {
    DWORD error;
};

// The host file of the program. A name taken from the command line gets ".exe" when it has no extension
// and the file as written does not exist.
std::variant<fs::path, Failure> findProgram(const std::wstring& name, bool fromCommandLine) {
    if (name.empty())
        return Failure{ERROR_PATH_NOT_FOUND};
    auto host = toHostPath(name);
    if (!host)
        return Failure{ERROR_PATH_NOT_FOUND};
    std::error_code error;
    if (!fs::exists(*host, error) && fromCommandLine) {
        std::wstring_view file = name;
        size_t separator = file.find_last_of(L"\\/");
        if (separator != std::wstring_view::npos)
            file = file.substr(separator + 1);
        if (file.find(L'.') == std::wstring_view::npos) {
            if (auto withExe = toHostPath(name + L".exe"))
                host = withExe;
        }
    }
    auto status = fs::status(*host, error);
    if (!fs::exists(status)) {
        bool folderExists = fs::is_directory(host->parent_path(), error);
        return Failure{folderExists ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND)
                                    : static_cast<DWORD>(ERROR_PATH_NOT_FOUND)};
    }
    if (!fs::is_regular_file(status))
        return Failure{ERROR_ACCESS_DENIED}; // a folder or a device
    // Only a host executable or a script can run.
    std::ifstream in(*host, std::ios::binary);
    if (!in.is_open())
        return Failure{ERROR_ACCESS_DENIED};
    std::array<char, 4> magic{};
    in.read(magic.data(), magic.size());
    constexpr std::array<char, 4> kElf{'\x7f', 'E', 'L', 'F'};
    bool elf = in.gcount() == 4 && magic == kElf;
    bool script = in.gcount() >= 2 && magic[0] == '#' && magic[1] == '!';
    if (!elf && !script)
        return Failure{ERROR_BAD_EXE_FORMAT};
    return *host;
}

bool isOurVariable(std::string_view entry) {
    for (const char* name : {kEnvCommandLine, kEnvSession, kEnvBits32, kEnvExitFd, "WINCOMPAT_ROOT"}) {
        size_t n = std::strlen(name);
        if (entry.size() > n && entry.compare(0, n, name) == 0 && entry[n] == '=')
            return true;
    }
    return false;
}

// The child's environment: the given block (wide with CREATE_UNICODE_ENVIRONMENT) or this process's,
// without the variables wincompat sets itself and without the drive-folder entries ("=C:=...").
std::vector<std::string> baseEnvironment(LPVOID block, bool wide) {
    std::vector<std::string> entries;
    if (block == nullptr) {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            entries.emplace_back(*entry);
    } else if (wide) {
        for (auto* p = static_cast<const wchar_t*>(block); *p != L'\0'; p += std::wcslen(p) + 1)
            entries.push_back(toUtf8(p));
    } else {
        for (auto* p = static_cast<const char*>(block); *p != '\0'; p += std::strlen(p) + 1)
            entries.emplace_back(p);
    }
    std::erase_if(entries, [](const std::string& e) { return e.empty() || e[0] == '=' || isOurVariable(e); });
    return entries;
}

DWORD spawnError(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD:
        return ERROR_BAD_EXE_FORMAT;
    case E2BIG:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
    case EAGAIN:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

struct SpawnTools {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnTools() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnTools() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnTools(const SpawnTools&) = delete;
    SpawnTools& operator=(const SpawnTools&) = delete;
};

constexpr std::size_t kMaxCommandLineUnits = 32767;

BOOL createProcess(DWORD session, LPCWSTR applicationName, LPWSTR commandLine, DWORD creationFlags,
                   LPVOID environment, LPCWSTR currentDirectory, LPPROCESS_INFORMATION processInformation) {
    if (processInformation == nullptr || (applicationName == nullptr && commandLine == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (creationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Windows takes a command line of at most 32,767 UTF-16 characters with its terminating null.
    if (commandLine != nullptr) {
        std::size_t units = 1;
        for (const wchar_t* c = commandLine; *c != L'\0'; ++c)
            units += static_cast<std::uint32_t>(*c) > 0xFFFF ? 2 : 1;
        if (units > kMaxCommandLineUnits) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return FALSE;
        }
    }
    std::wstring line = commandLine != nullptr ? commandLine : applicationName;
    std::vector<std::wstring> arguments = splitCommandLine(line);
    std::wstring name = applicationName != nullptr ? std::wstring(applicationName) : arguments[0];

    auto found = findProgram(name, applicationName == nullptr);
    if (auto* failure = std::get_if<Failure>(&found)) {
        SetLastError(failure->error);
        return FALSE;
    }
    const fs::path& program = std::get<fs::path>(found);

    SpawnTools tools;
    std::string folder;
    if (currentDirectory != nullptr) {
        auto host = toHostPath(currentDirectory);
        std::error_code error;
        if (!host || !fs::is_directory(*host, error)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        folder = host->string();
        posix_spawn_file_actions_addchdir_np(&tools.actions, folder.c_str());
    }

    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The same number in the child, without close-on-exec there.
    posix_spawn_file_actions_adddup2(&tools.actions, channel[1], channel[1]);

    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&tools.attributes, &signals);
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&tools.attributes, &signals);
    posix_spawnattr_setflags(&tools.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> env =
        baseEnvironment(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
    env.push_back(std::string(kEnvCommandLine) + "=" + toUtf8(line));
    env.push_back(std::string(kEnvSession) + "=" + std::to_string(session));
    env.push_back(std::string(kEnvBits32) + "=" + (processIs32Bit() ? "1" : "0"));
    env.push_back(std::string(kEnvExitFd) + "=" + std::to_string(channel[1]));
    env.push_back("WINCOMPAT_ROOT=" + machineRoot().string());

    std::vector<std::string> argv{program.string()};
    for (size_t i = 1; i < arguments.size(); ++i)
        argv.push_back(toUtf8(arguments[i]));
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);

    auto child = std::make_shared<ChildProcess>();
    child->sessionId = session;
    child->is32Bit = processIs32Bit();
    int result = posix_spawn(&child->pid, argv[0].c_str(), &tools.actions, &tools.attributes,
                             argvPointers.data(), envPointers.data());
    close(channel[1]);
    if (result != 0) {
        close(channel[0]);
        SetLastError(spawnError(result));
        return FALSE;
    }
    trackChild(child, channel[0]);

    processInformation->hProcess = registerHandle(std::make_shared<ChildProcessObject>(child));
    processInformation->hThread = registerHandle(std::make_shared<ThreadObject>(child));
    processInformation->dwProcessId = static_cast<DWORD>(child->pid);
    processInformation->dwThreadId = static_cast<DWORD>(child->pid); // the main thread's id is the process's
    return TRUE;
}

} // namespace
} // namespace wincompat

BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID environment,
                           LPCWSTR currentDirectory, LPSTARTUPINFOW,
                           LPPROCESS_INFORMATION processInformation) {
    return wincompat::createProcess(wincompat::processSessionId(), applicationName, commandLine,
                                    creationFlags, environment, currentDirectory, processInformation);
}

BOOL WINAPI CreateProcessAsUserW(HANDLE token, LPCWSTR applicationName, LPWSTR commandLine,
                                 LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags,
                                 LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW,
                                 LPPROCESS_INFORMATION processInformation) {
    auto user = wincompat::lookupHandleAs<wincompat::TokenObject>(token);
    if (!user) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return wincompat::createProcess(user->sessionId, applicationName, commandLine, creationFlags, environment,
                                    currentDirectory, processInformation);
}
