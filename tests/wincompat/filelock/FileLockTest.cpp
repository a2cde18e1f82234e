// LockFileEx and UnlockFileEx: byte-range locks that belong to a handle.
#include "test_machine.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"
#include "wincompat/handleapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr wchar_t kFile[] = L"C:\\lock.dat";

HANDLE openFile(DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileW(kFile, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
}

OVERLAPPED at(DWORD offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = offset;
    return overlapped;
}

BOOL lock(HANDLE file, DWORD flags, DWORD offset, DWORD length) {
    OVERLAPPED where = at(offset);
    return LockFileEx(file, flags, 0, length, 0, &where);
}

BOOL unlock(HANDLE file, DWORD offset, DWORD length) {
    OVERLAPPED where = at(offset);
    return UnlockFileEx(file, 0, length, 0, &where);
}

constexpr DWORD kExclusiveNow = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;

TEST(LockFileEx, AnExclusiveLockKeepsOtherHandlesOutOfItsRange) {
    HANDLE first = openFile();
    HANDLE second = openFile();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(lock(first, kExclusiveNow, 0, 10));
    EXPECT_FALSE(lock(second, kExclusiveNow, 5, 10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    EXPECT_FALSE(lock(second, LOCKFILE_FAIL_IMMEDIATELY, 9, 1));
    EXPECT_TRUE(lock(second, kExclusiveNow, 10, 10)); // next to it
    // The same handle cannot take the range again either.
    EXPECT_FALSE(lock(first, kExclusiveNow, 0, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));

    EXPECT_TRUE(unlock(first, 0, 10));
    EXPECT_TRUE(lock(second, kExclusiveNow, 0, 10));
    CloseHandle(first);
    CloseHandle(second);
}

TEST(LockFileEx, SharedLocksGoTogetherAndKeepExclusiveOnesOut) {
    HANDLE first = openFile();
    HANDLE second = openFile();
    EXPECT_TRUE(lock(first, LOCKFILE_FAIL_IMMEDIATELY, 0, 100));
    EXPECT_TRUE(lock(second, LOCKFILE_FAIL_IMMEDIATELY, 50, 100));
    EXPECT_FALSE(lock(second, kExclusiveNow, 0, 10));
    CloseHandle(first);
    CloseHandle(second);
}

TEST(LockFileEx, ClosingTheHandleReleasesItsLocks) {
    HANDLE first = openFile();
    HANDLE second = openFile();
    ASSERT_TRUE(lock(first, kExclusiveNow, 0, MAXDWORD));
    EXPECT_FALSE(lock(second, kExclusiveNow, 0, 1));
    CloseHandle(first);
    EXPECT_TRUE(lock(second, kExclusiveNow, 0, 1));
    CloseHandle(second);
}

TEST(LockFileEx, AWaitingLockIsGrantedWhenTheHolderLetsGo) {
    HANDLE holder = openFile();
    HANDLE waiter = openFile();
    OVERLAPPED whole{};
    ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
    std::atomic<bool> granted{false};
    std::thread thread([&] {
        OVERLAPPED all{};
        EXPECT_TRUE(LockFileEx(waiter, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &all));
        granted = true;
    });
    // The waiter cannot have the lock while it is held; it is granted once the holder unlocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(granted.load());
    EXPECT_TRUE(UnlockFileEx(holder, 0, MAXDWORD, MAXDWORD, &whole));
    thread.join();
    EXPECT_TRUE(granted.load());
    CloseHandle(holder);
    CloseHandle(waiter);
}

TEST(UnlockFileEx, NamesARangeTheHandleLocked) {
    HANDLE file = openFile();
    ASSERT_TRUE(lock(file, kExclusiveNow, 10, 10));
    EXPECT_FALSE(unlock(file, 10, 5));
    EXPECT_EQ(GetLastError(), 158u); // ERROR_NOT_LOCKED
    EXPECT_FALSE(unlock(file, 0, 10));
    EXPECT_TRUE(unlock(file, 10, 10));
    EXPECT_FALSE(unlock(file, 10, 10));
    CloseHandle(file);
}

TEST(LockFileEx, RefusesBadArguments) {
    HANDLE file = openFile();
    HANDLE readOnly = openFile(GENERIC_READ);
    OVERLAPPED where{};
    EXPECT_FALSE(LockFileEx(file, kExclusiveNow, 0, 1, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(LockFileEx(file, kExclusiveNow, 1, 1, 0, &where));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(LockFileEx(nullptr, kExclusiveNow, 0, 1, 0, &where));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The host locks for writing only through a descriptor open for writing.
    EXPECT_FALSE(LockFileEx(readOnly, kExclusiveNow, 0, 1, 0, &where));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(LockFileEx(readOnly, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where));
    CloseHandle(file);
    CloseHandle(readOnly);
}

} // namespace
