// What the installer stand-in "Dorvell.exe" reads and writes, for the tests and tools that drive it.
//
// Every run appends its Windows command line, as one UTF-8 line, to <machine root>/installer/commands.log
// (the line is written when the run ends, after the delay, so a line in the file means that run is over)
// and ends with the exit code configured in the registry, after the configured delay:
//   HKEY_LOCAL_MACHINE\SOFTWARE\Tova Test\Installer (64-bit view, whatever the installer's own width)
//     "ExitCode"  REG_DWORD  the exit code (default 0)
//     "DelayMs"   REG_DWORD  milliseconds to wait before ending (default 0)
#pragma once

#include <filesystem>

namespace dorvell {

inline constexpr wchar_t kConfigKey[] = L"SOFTWARE\\Tova Test\\Installer";
inline constexpr wchar_t kExitCodeValue[] = L"ExitCode";
inline constexpr wchar_t kDelayValue[] = L"DelayMs";

// The command log of the machine with this root.
inline std::filesystem::path commandLogPath(const std::filesystem::path& machineRoot) {
    return machineRoot / "installer" / "commands.log";
}

} // namespace dorvell
