// Clocks and sleeping: the monotonic clock for the interrupt time and tick counts, the wall clock for the
// system and local times.
#include "wincompat/sysinfo.h"

#include "wincompat/errors.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;

ULONGLONG clockIn100ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<ULONGLONG>(now.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(now.tv_nsec) / 100;
}

void toFileTime(ULONGLONG value, LPFILETIME time) {
    time->dwLowDateTime = static_cast<DWORD>(value);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

void toSystemTime(const std::tm& parts, long nanoseconds, LPSYSTEMTIME time) {
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec); // no leap second
    time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

} // namespace

BOOL WINAPI QueryUnbiasedInterruptTime(PULONGLONG time) {
    if (time == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // CLOCK_MONOTONIC does not advance while the machine sleeps, as the unbiased time.
    *time = clockIn100ns(CLOCK_MONOTONIC);
    return TRUE;
}

ULONGLONG WINAPI GetTickCount64() {
    return clockIn100ns(CLOCK_BOOTTIME) / 10000;
}

DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME time) {
    toFileTime(clockIn100ns(CLOCK_REALTIME) + kUnixEpochAsFileTime, time);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
    GetSystemTimePreciseAsFileTime(time);
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    localtime_r(&now.tv_sec, &parts);
    toSystemTime(parts, now.tv_nsec, time);
}

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    toSystemTime(parts, now.tv_nsec, time);
}

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// No asynchronous procedure calls are queued in this platform, so an alertable sleep is a plain sleep.
DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable) {
    (void)alertable;
    Sleep(milliseconds);
    return 0;
}
