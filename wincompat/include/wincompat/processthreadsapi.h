// Threads made by the Windows API: CreateThread hands out a handle that WaitForSingleObject waits on
// until the thread routine returned.
#pragma once

#include "wincompat/handleapi.h"
#include "wincompat/types.h"

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);

// Starts routine(parameter) on a new thread; the handle is signalled when the routine returned, and
// GetExitCodeThread gives its result (STILL_ACTIVE before). The stack size is ignored; creation flags
// are not supported (ERROR_INVALID_PARAMETER for any). null with the error on failure.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
