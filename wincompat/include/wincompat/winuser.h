// The thread message queue: each thread gets a queue on its first call of a message function (or when it
// registers a COM class object); other threads post to it by thread id. There are no windows: a message
// is always a thread message (hwnd null). COM's calls to a single-threaded apartment come through this
// queue and run inside DispatchMessageW.
#pragma once

#include "wincompat/types.h"

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;
};
using LPMSG = MSG*;
using PMSG = MSG*;

#define WM_NULL 0x0000
#define WM_QUIT 0x0012
#define WM_USER 0x0400
#define WM_APP 0x8000

#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Waits for the next message of the calling thread's queue whose id lies in [filterMin, filterMax] (both
// 0: any); WM_QUIT is taken whatever the filter. TRUE for a message, FALSE for WM_QUIT, -1 with
// ERROR_INVALID_WINDOW_HANDLE for a non-null window.
BOOL WINAPI GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
// As GetMessageW without waiting: TRUE when a message was there (removed with PM_REMOVE), else FALSE.
BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Appends a message to the queue of the thread; FALSE with ERROR_INVALID_THREAD_ID when that thread has
// no queue (it never called a message function or has ended).
BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with the exit code to the calling thread's queue.
void WINAPI PostQuitMessage(int exitCode);
// There are no keyboard messages to translate: FALSE.
BOOL WINAPI TranslateMessage(const MSG* message);
// Runs the COM call a message carries; any other thread message has no window procedure: 0.
LRESULT WINAPI DispatchMessageW(const MSG* message);
