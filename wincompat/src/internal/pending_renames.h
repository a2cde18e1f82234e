// Moves and deletions that wait for the next restart, recorded the way Windows records them: the REG_MULTI_SZ
// value "PendingFileRenameOperations" of HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager
// holds pairs of "\??\"-prefixed full paths, source then target; an empty target is a deletion and a target
// led by "!" replaces an existing file. The machine never restarts, so the operations stay recorded.
#pragma once

#include "wincompat/types.h"

namespace wincompat {

// Appends one pair for MoveFileExW(from, to, flags) with MOVEFILE_DELAY_UNTIL_REBOOT (to null or empty:
// delete). Returns the Win32 result.
DWORD recordPendingRename(LPCWSTR from, LPCWSTR to, DWORD flags);

} // namespace wincompat
