// Shared pieces of the file-system family: Windows path normalisation, host file facts, the mapping of
// host errors to Win32 codes and the Windows wildcard matcher.
#pragma once

#include "wincompat/types.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wincompat {

// A Windows path made absolute as GetFullPathNameW does: "/" taken as "\", "\\?\" dropped, relative
// paths and "\x" joined to the current folder (or its drive), "." and ".." resolved, doubled separators
// merged, a trailing separator kept. A path that starts with "/" is a host path and comes back as its
// Windows form. Nothing for an empty path or a form this machine has no place for (UNC, devices).
std::optional<std::wstring> fullWindowsPath(std::wstring_view path);

// The process's current folder as a Windows path ("C:\..." or "Z:\...", no trailing separator except at
// a drive's root).
std::wstring currentWindowsDirectory();

// Maps a Windows path for a file-system call. On failure the Win32 code to report: 3 for a path that
// cannot be mapped, 123 for a name with characters Windows does not allow, 87 for a null path.
struct MappedPath {
    std::filesystem::path host;
    DWORD error = 0;
    explicit operator bool() const { return error == 0; }
};
MappedPath mapPath(LPCWSTR windowsPath);

// What the host knows of one entry. Symbolic links are reported as links with the facts of their target.
struct HostFileInfo {
    bool exists = false;
    bool directory = false; // the entry (or the target of a link) is a folder
    bool link = false;      // the entry itself is a symbolic link
    bool ownerWritable = true;
    std::uint64_t size = 0;
    FILETIME creation{}, access{}, write{};
    int error = 0; // errno of a failed look-up
};
// With `followLinks` a link is reported as its target (and not as a link).
HostFileInfo hostFileInfo(const std::filesystem::path& host, bool followLinks = false);

// The Windows attributes of an existing entry: DIRECTORY, READONLY (no owner write bit), REPARSE_POINT for
// links, ARCHIVE for files, NORMAL when nothing else is set.
DWORD attributesOf(const HostFileInfo& info);

// The Win32 code for a failed look-up or change of `host`: ENOENT is 2 when the folder above exists and 3
// when it does not; the other errno values map as Windows reports the same condition.
DWORD win32ErrorFor(int error, const std::filesystem::path& host);
DWORD win32ErrorFromErrno(int error);

// Windows wildcard matching of one name, ignoring case, with the rules of FindFirstFileW: "*", "?" (which
// also matches nothing before a dot or at the end), "*." (names without a dot), ".*" (also no extension),
// "*.*" (everything).
bool matchesWildcard(std::wstring_view pattern, std::wstring_view name);
bool hasWildcards(std::wstring_view text);

// Seconds and nanoseconds since 1970 as a FILETIME (100 ns since 1601).
FILETIME toFileTime(std::int64_t seconds, std::int64_t nanoseconds);
std::int64_t toUnixSeconds(const FILETIME& time);

} // namespace wincompat
