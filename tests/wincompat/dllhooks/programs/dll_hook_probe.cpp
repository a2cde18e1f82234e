// Test helper: looks up SetDefaultDllDirectories in kernel32 and calls it. Exit code 0 when it is there
// and succeeds, 2 when it is missing, 3 when the call fails.
#include "wincompat/windows.h"

int wmain(int, wchar_t**) {
    FARPROC address = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (address == nullptr)
        return 2;
    auto call = reinterpret_cast<BOOL(WINAPI*)(DWORD)>(reinterpret_cast<void (*)()>(address));
    return call(LOAD_LIBRARY_SEARCH_SYSTEM32) ? 0 : 3;
}
