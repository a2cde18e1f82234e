// Loading a library from the System folder by its full path.
#pragma once

#include "wincompat/windows.h"

namespace Tembra {

// fileName from the System folder, loaded with flags (LOAD_WITH_ALTERED_SEARCH_PATH removed); null when the
// name is null, the folder is unknown or the load fails.
HMODULE LoadSystemLibrary(LPCWSTR fileName, DWORD flags);

} // namespace Tembra
