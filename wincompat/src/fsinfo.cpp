// Host file facts in Windows terms: attributes, times and error codes.
#include "internal/fs.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wincompat {
namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

FILETIME fromStatx(const statx_timestamp& t) {
    return toFileTime(t.tv_sec, t.tv_nsec);
}

} // namespace

FILETIME toFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * 10000000ULL + nanoseconds / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

std::int64_t toUnixSeconds(const FILETIME& time) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000ULL) - kSecondsFrom1601To1970;
}

HostFileInfo hostFileInfo(const fs::path& host, bool followLinks) {
    HostFileInfo info;
    struct statx entry {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
    if (statx(AT_FDCWD, host.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, mask, &entry) != 0) {
        info.error = errno;
        return info;
    }
    info.exists = true;
    if (S_ISLNK(entry.stx_mode)) {
        info.link = true;
        struct statx target {};
        if (statx(AT_FDCWD, host.c_str(), 0, mask, &target) == 0) {
            info.directory = S_ISDIR(target.stx_mode);
            info.ownerWritable = (target.stx_mode & S_IWUSR) != 0;
        }
        // A link itself has no size and carries its own times, as a Windows reparse point.
    } else {
        info.directory = S_ISDIR(entry.stx_mode);
        info.ownerWritable = (entry.stx_mode & S_IWUSR) != 0;
        info.size = info.directory ? 0 : entry.stx_size;
    }
    info.write = fromStatx(entry.stx_mtime);
    info.access = fromStatx(entry.stx_atime);
    info.creation = (entry.stx_mask & STATX_BTIME) ? fromStatx(entry.stx_btime) : info.write;
    return info;
}

DWORD attributesOf(const HostFileInfo& info) {
    DWORD attributes = 0;
    if (info.directory)
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (!info.ownerWritable)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (info.link)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD win32ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
        return 17; // ERROR_NOT_SAME_DEVICE
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD win32ErrorFor(int error, const fs::path& host) {
    if (error == ENOENT) {
        struct stat st {};
        const fs::path parent = host.parent_path();
        return parent.empty() || (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                   ? ERROR_FILE_NOT_FOUND
                   : ERROR_PATH_NOT_FOUND;
    }
    return win32ErrorFromErrno(error);
}

} // namespace wincompat
