// Hooks for tests and tools of this project: the emulated machine as a test prepares and inspects it, the
// process facts a test changes, the text conversions tests compare with, and the debug output sink. The
// system's own code never includes this header (nor the other wincompat/testing*.h headers, which hold the
// hooks of the library loader, the registry, ETW and the notifications).
#pragma once

#include "wincompat/types.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wincompat {

// The emulated machine: its root folder, path mapping between Windows and host paths, and the machine
// description (OS version, bitness, sessions).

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

// The process's session and bitness. CreateProcessW and CreateProcessAsUserW always set these environment
// variables for the child, whatever the parent's own environment holds.
inline constexpr const char* kEnvSession = "WINCOMPAT_SESSION"; // decimal session id
inline constexpr const char* kEnvBits32 = "WINCOMPAT_WOW64";    // "1": a 32-bit process

// WINCOMPAT_SESSION, else the console session (the first active session of the table, 1 by default).
DWORD processSessionId();
// The session of a process that did not say: the first active session of the machine description, 1
// when none is active.
DWORD defaultSessionId();
// WINCOMPAT_WOW64=1 marks a 32-bit process.
bool processIs32Bit();
// Moves this process to another session (tests, and hosts that play a service in session 0).
void setProcessSessionId(DWORD session);

// Text conversions as wincompat makes them at the host's edge: invalid input becomes U+FFFD (a lone
// surrogate too, as Windows converts it).
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
std::u16string toUtf16(std::wstring_view text);
std::wstring fromUtf16(std::u16string_view text);

} // namespace wincompat

namespace wincompat::testing {

// Lines sent to OutputDebugStringW/A since the last call, in order (wide text).
std::vector<std::wstring> takeDebugOutput();

} // namespace wincompat::testing
