// The emulated machine: its root folder, path mapping between Windows and host paths, and the machine
// description (OS version, bitness, sessions).
#pragma once

#include "wincompat/types.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wincompat {

// WINCOMPAT_ROOT, or "$HOME/.wincompat" when it is not set. The root and its standard folders
// (drive_c\Windows\System32, Program Files, Program Files (x86), Program Files\Common Files,
// Program Files (x86)\Common Files, ProgramData, Users\<user>\{Desktop,Documents,AppData\Local,
// AppData\LocalLow,AppData\Roaming}, run/) and the machine description are created on first use, together
// with System32\kernel32.dll carrying the OS version.
const std::filesystem::path& machineRoot();
std::filesystem::path runFolder(); // <root>/run

// Maps a Windows path to the host path. Relative paths are taken against the process's current folder.
// Each existing component is matched without regard to case; the first component that does not exist is
// kept as written together with the rest. Returns nothing for a path that cannot be mapped (an unknown
// drive letter, an empty path).
std::optional<std::filesystem::path> toHostPath(std::wstring_view windowsPath);
// Maps a host path back: inside <root>/drive_c -> "C:\...", anything else "Z:\..." with backslashes.
std::wstring toWindowsPath(const std::filesystem::path& hostPath);

struct SessionEntry {
    DWORD id = 0;
    int state = 0;           // a WTS_CONNECTSTATE_CLASS value
    std::wstring winStation; // "Services", "Console", "RDP-Tcp#0", ...
    std::wstring user;       // empty: nobody logged on
};

struct MachineDescription {
    DWORD major = 10, minor = 0, build = 19045, revision = 0;
    DWORD platformId = 2; // VER_PLATFORM_WIN32_NT
    WORD servicePackMajor = 0, servicePackMinor = 0;
    bool is64Bit = true;
    std::wstring user = L"user";
    std::vector<SessionEntry> sessions; // default: 0 Services (disconnected), 1 Console (active, user)
};

// Read from <root>/machine.ini, created with the defaults when missing.
MachineDescription machineDescription();
// Writes the description (and rewrites System32\kernel32.dll's version). For tests and the set-up tool.
void writeMachineDescription(const MachineDescription& description);

} // namespace wincompat
