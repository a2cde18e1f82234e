// Clocks and sleeping.
#pragma once

#include "wincompat/types.h"

// Monotonic, in 100-nanosecond units.
BOOL WINAPI QueryUnbiasedInterruptTime(PULONGLONG time);
ULONGLONG WINAPI GetTickCount64();
DWORD WINAPI GetTickCount();
void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME time);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
void WINAPI GetLocalTime(LPSYSTEMTIME time);
void WINAPI GetSystemTime(LPSYSTEMTIME time);
void WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable);
