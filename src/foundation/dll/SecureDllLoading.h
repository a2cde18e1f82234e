// Restricting the process's default library search to the System32 folder, the first step of every
// program of the system.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel {

// The platform calls the set-up makes; a test hands in substitutes.
struct SecureDllLoadingCalls {
    HMODULE(WINAPI* getModuleHandle)(LPCWSTR name) = &::GetModuleHandleW;
    FARPROC(WINAPI* getProcAddress)(HMODULE module, LPCSTR name) = &::GetProcAddress;
};

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), looked up by name in the loaded kernel32.dll.
// True only when the function exists and returns exactly 1.
bool initializeSecureDllLoading(const SecureDllLoadingCalls& calls);

} // namespace Ostrel

// The same with the platform's own calls.
bool initializeSecureDllLoading();
