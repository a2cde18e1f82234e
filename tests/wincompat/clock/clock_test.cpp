// Clocks: the monotonic interrupt time and the wall clock in Windows units.
#include "wincompat/sysinfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

ULONGLONG fileTimeValue(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TEST(InterruptTime, MonotonicIn100NanosecondUnits) {
    ULONGLONG before = 0, after = 0;
    ASSERT_TRUE(QueryUnbiasedInterruptTime(&before));
    Sleep(20);
    ASSERT_TRUE(QueryUnbiasedInterruptTime(&after));
    EXPECT_GE(after - before, 200000u); // at least the 20 ms slept
    EXPECT_FALSE(QueryUnbiasedInterruptTime(nullptr));
}

TEST(SystemTime, FileTimeCountsFrom1601) {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    auto unixSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    long long fileSeconds = static_cast<long long>(fileTimeValue(now) / 10000000ULL) - 11644473600LL;
    EXPECT_LE(std::llabs(fileSeconds - unixSeconds), 2);
}

TEST(SystemTime, LocalAndUniversalFields) {
    auto localYear = [] {
        std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        return parts.tm_year + 1900;
    };
    int yearBefore = localYear();
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    int yearAfter = localYear();
    EXPECT_TRUE(local.wYear == yearBefore || local.wYear == yearAfter) << local.wYear;
    EXPECT_GE(local.wMonth, 1);
    EXPECT_LE(local.wMonth, 12);
    EXPECT_LE(local.wDayOfWeek, 6);
    EXPECT_LE(local.wHour, 23);
    EXPECT_LE(local.wMilliseconds, 999);
    EXPECT_GE(utc.wYear, 2024);
}

TEST(TickCount, MillisecondsAndLowHalf) {
    ULONGLONG wide = GetTickCount64();
    DWORD narrow = GetTickCount();
    EXPECT_LE(static_cast<DWORD>(narrow - static_cast<DWORD>(wide)), 1000u);
    EXPECT_EQ(SleepEx(0, TRUE), 0u);
}

} // namespace
