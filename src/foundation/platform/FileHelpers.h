// File-system helpers over Windows path texts.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace Tembra {

// True for an existing directory; false for a null or empty path.
bool DirectoryExists(LPCWSTR path);
// True for an existing entry that is not a directory; false for a null or empty path.
bool FileExists(LPCWSTR path);
// True when the path names a regular file.
bool IsRegularFile(LPCWSTR path);

// Creates the folder and every missing parent. A relative path is made absolute first: a bare name
// against the current directory, any other relative form against the root of the current drive.
// *error (when given) receives the Win32 code: 0 when created, 183 when the folder already existed (the
// result is then true as well), 87 for a null or empty path, else the code of the failing step.
bool CreateDirectoryTree(LPCWSTR path, DWORD* error = nullptr);
// Creates an absolute folder path, its missing parents first; 0 (also for an existing folder) or the
// Win32 code of the creation that failed.
DWORD CreateDirectoryRecursive(const std::wstring& path);

// Deletes every file that matches the pattern ("<folder>\<wildcards>"), read-only ones included, and with
// recurse every matching folder with its whole tree. A folder that is a link is removed as an entry and
// never entered. Goes on after a failure; true when everything that matched was deleted.
bool DeleteFiles(LPCWSTR pattern, bool recurse);
// Deletes a folder with everything in it; false (and the folder stays) when anything could not be
// deleted. A folder that is a link is removed as an entry, its target is left alone.
bool RemoveDirectoryTree(LPCWSTR folder);

// The module's path (null: the program) split at its last "\" into the folder without the separator and
// the file name; false when the path cannot be read or holds no "\".
bool SplitModulePath(HMODULE module, std::wstring& folder, std::wstring& fileName);
// The current directory; empty when it cannot be read.
std::wstring GetCurrentDirectoryPath();

} // namespace Tembra
