// LockFileEx and UnlockFileEx over the host's open-file-description locks (F_OFD_SETLK): like Windows
// locks they belong to one handle (another handle of the same process conflicts), cover byte ranges, and go
// when the handle is closed. They are advisory: reads and writes through other handles are not refused.
#include "internal/file_object.h"
#include "internal/fs.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

namespace {

using wincompat::FileObject;

BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

std::uint64_t join(DWORD low, DWORD high) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

bool overlaps(const FileObject::LockedRange& range, std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t end = offset + std::min(length, std::numeric_limits<std::uint64_t>::max() - offset);
    const std::uint64_t rangeEnd =
        range.offset + std::min(range.length, std::numeric_limits<std::uint64_t>::max() - range.offset);
    return offset < rangeEnd && range.offset < end;
}

// The host's description of the range; a range that reaches past the largest host offset runs to the end
// of every possible file (l_len 0).
struct flock hostRange(short type, std::uint64_t offset, std::uint64_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    range.l_len = length > kLargest - offset ? 0 : static_cast<off_t>(length);
    return range;
}

} // namespace

BOOL WINAPI LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesToLockLow, DWORD bytesToLockHigh,
                       LPOVERLAPPED overlapped) {
    if (reserved != 0 || overlapped == nullptr ||
        (flags & ~static_cast<DWORD>(LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK)) != 0)
        return fail(ERROR_INVALID_PARAMETER);
    const auto object = wincompat::lookupHandleAs<FileObject>(file);
    if (!object)
        return fail(ERROR_INVALID_HANDLE);
    const std::uint64_t offset = join(overlapped->Offset, overlapped->OffsetHigh);
    const std::uint64_t length = join(bytesToLockLow, bytesToLockHigh);
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return fail(ERROR_INVALID_PARAMETER);
    const bool exclusive = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0;
    if (exclusive ? !object->canWrite : !object->canRead)
        return fail(ERROR_ACCESS_DENIED); // the host locks for writing only on a descriptor open for writing
    if (length == 0) {
        std::lock_guard lock(object->lockMutex);
        object->lockedRanges.push_back({offset, length, exclusive});
        return TRUE; // an empty range locks nothing
    }
    {
        // The handle's own locks conflict with a new lock as other handles' do; waiting on them would wait
        // forever, so that is refused at once.
        std::lock_guard lock(object->lockMutex);
        for (const auto& range : object->lockedRanges)
            if (range.length != 0 && overlaps(range, offset, length) && (exclusive || range.exclusive))
                return fail(ERROR_LOCK_VIOLATION);
    }
    struct flock range = hostRange(exclusive ? F_WRLCK : F_RDLCK, offset, length);
    const bool wait = (flags & LOCKFILE_FAIL_IMMEDIATELY) == 0;
    while (fcntl(object->fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return fail(ERROR_LOCK_VIOLATION);
        return fail(wincompat::win32ErrorFromErrno(errno));
    }
    std::lock_guard lock(object->lockMutex);
    object->lockedRanges.push_back({offset, length, exclusive});
    return TRUE;
}

BOOL WINAPI UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesToUnlockLow, DWORD bytesToUnlockHigh,
                         LPOVERLAPPED overlapped) {
    if (reserved != 0 || overlapped == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    const auto object = wincompat::lookupHandleAs<FileObject>(file);
    if (!object)
        return fail(ERROR_INVALID_HANDLE);
    const std::uint64_t offset = join(overlapped->Offset, overlapped->OffsetHigh);
    const std::uint64_t length = join(bytesToUnlockLow, bytesToUnlockHigh);
    std::lock_guard lock(object->lockMutex);
    auto& ranges = object->lockedRanges;
    const auto found = std::find_if(ranges.begin(), ranges.end(), [&](const FileObject::LockedRange& range) {
        return range.offset == offset && range.length == length;
    });
    if (found == ranges.end())
        return fail(ERROR_NOT_LOCKED);
    ranges.erase(found);
    if (length == 0)
        return TRUE;
    struct flock range = hostRange(F_UNLCK, offset, length);
    if (fcntl(object->fd, F_OFD_SETLK, &range) != 0)
        return fail(wincompat::win32ErrorFromErrno(errno));
    // The host merges a handle's overlapping locks: lock again what the handle's other locks still hold.
    for (const auto& other : ranges) {
        if (other.length == 0 || !overlaps(other, offset, length))
            continue;
        struct flock again = hostRange(other.exclusive ? F_WRLCK : F_RDLCK, other.offset, other.length);
        fcntl(object->fd, F_OFD_SETLK, &again);
    }
    return TRUE;
}
