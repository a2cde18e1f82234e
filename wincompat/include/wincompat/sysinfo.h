// Clocks and sleeping.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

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

// The processor and memory facts of the machine as a process sees them.
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

// The machine as this process sees it: a 32-bit process (one started as such, or any process of 32-bit
// Windows) sees an x86 processor and a 32-bit address space; a 64-bit one an x64 processor.
void WINAPI GetSystemInfo(LPSYSTEM_INFO info);
// The machine as it is, whatever the process: x64 on 64-bit Windows, x86 on 32-bit Windows.
void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info);

#endif // _WIN32
