// Exits with IsWow64Process's answer for the current process: 0 FALSE, 1 TRUE, 2 the call failed.
#include "wincompat/windows.h"

int wmain(int, wchar_t**) {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64))
        return 2;
    return wow64 ? 1 : 0;
}
