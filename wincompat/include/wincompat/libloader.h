// Modules: file names, handles, loading and exports. A module handle is the address at which the module
// is mapped (the program's own for a null name), as on Windows; kernel32.dll and advapi32.dll are
// built into this machine and always loaded.
#pragma once

#include "wincompat/types.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

// The Windows path of a module (null: the program); the text is cut to the buffer and the last error is
// ERROR_INSUFFICIENT_BUFFER when it does not fit, as on Windows. On success the last error is 0.
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, moduleName is an address inside the module.
BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
// Failures: ERROR_MOD_NOT_FOUND for a missing file (or one whose own libraries are missing),
// ERROR_BAD_EXE_FORMAT for a file that is not a library.
HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
// ERROR_PROC_NOT_FOUND when the module itself does not export the name.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);
// The folders searched for a library named without a folder (a LOAD_LIBRARY_SEARCH_* combination).
BOOL WINAPI SetDefaultDllDirectories(DWORD directoryFlags);

// Memory regions, as far as modules go: an address inside a module reports the module's handle as its
// allocation base.
#define MEM_COMMIT 0x00001000
#define MEM_FREE 0x00010000
#define MEM_PRIVATE 0x00020000
#define MEM_IMAGE 0x01000000
#define PAGE_READWRITE 0x04
#define PAGE_EXECUTE_READ 0x20
struct MEMORY_BASIC_INFORMATION {
    PVOID BaseAddress;
    PVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};
using PMEMORY_BASIC_INFORMATION = MEMORY_BASIC_INFORMATION*;
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length);
