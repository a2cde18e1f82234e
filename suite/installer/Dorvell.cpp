// The installer stand-in "Dorvell.exe": records its command line and ends with the configured exit code
// after the configured delay (dorvell/installer_stand_in.h). It installs and removes nothing.
#include "dorvell/installer_stand_in.h"

#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/windows.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DWORD configured(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, dorvell::kConfigKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return 0;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    const LSTATUS result =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof(value) ? value : 0;
}

// One line, appended with one write so that lines of runs at the same time never mix.
bool record(const std::wstring& commandLine) {
    const auto path = dorvell::commandLogPath(wincompat::machineRoot());
    mkdir(path.parent_path().c_str(), 0777);
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const std::string line = wincompat::toUtf8(commandLine) + "\n";
    ssize_t written = -1;
    do {
        written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    close(fd);
    return written == static_cast<ssize_t>(line.size());
}

} // namespace

int wmain(int, wchar_t**) {
    const DWORD exitCode = configured(dorvell::kExitCodeValue);
    const DWORD delay = configured(dorvell::kDelayValue);
    if (delay != 0)
        Sleep(delay);
    if (!record(GetCommandLineW())) {
        std::fprintf(stderr, "Dorvell: cannot record the command line\n");
        return 1;
    }
    return static_cast<int>(exitCode);
}
