// The file operations that Windows carries out at the next restart, as the uninstall step leaves them.
#pragma once

#include <string>

namespace Ostrel {

// True when the file or folder at `path` is to be deleted, or moved away, at the next restart
// (MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT). Paths compare as full paths without regard to letter
// case. False when nothing is pending or the list cannot be read.
bool isMarkedForRestartRemoval(const std::wstring& path);

} // namespace Ostrel
