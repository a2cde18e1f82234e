// Whether a path names one place whatever the process's current folder and drive are.
#pragma once

#include <string>

namespace Ostrel {

// True for a drive path ("C:\..." or "C:/...") and for a path that starts with two separators (a share,
// "\\?\..." or "\\.\..."). False for a relative path ("x", ".\x", "$(Macro)\x", an empty text), a
// drive-relative one ("C:x") and one rooted on the current drive ("\x").
bool isFullyQualifiedPath(const std::wstring& path);

} // namespace Ostrel
