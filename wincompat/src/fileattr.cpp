// Attributes, folders, deletion, moving and copying of files on Windows paths.
// Read-only is the owner write bit of the host file; it is enforced here as Windows does (deleting or
// replacing a read-only file is refused) also when the host would allow it, for example to root.
#include "internal/fs.h"
#include "internal/pending_renames.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using wincompat::HostFileInfo;
using wincompat::MappedPath;

namespace {

// Sets the last error and returns FALSE, so callers can write return fail(code).
BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

BOOL succeed() {
    return TRUE;
}

bool sameEntry(const fs::path& a, const fs::path& b) {
    // lstat compares links themselves rather than their targets. The same device and inode mean
    // both paths name one entry; if either is missing the result is false.
    struct stat sa {
    }, sb{};
    return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The last component of a Windows path as written (for renames that only change the case of a name).
std::wstring writtenName(LPCWSTR path) {
    std::wstring_view text(path);
    // Trailing separators are dropped first, so "C:\Dir\" gives "Dir". With no separator left, the
    // whole text is the name.
    while (!text.empty() && (text.back() == L'\\' || text.back() == L'/'))
        text.remove_suffix(1);
    const auto slash = text.find_last_of(L"\\/");
    return std::wstring(slash == std::wstring_view::npos ? text : text.substr(slash + 1));
}

bool copyContents(const fs::path& from, const fs::path& to, DWORD& error) {
    std::error_code ec;
    // overwrite_existing replaces the target. The filesystem error code is mapped to a Win32
    // error.
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
        error = wincompat::win32ErrorFromErrno(ec.value());
        return false;
    }
    // Windows keeps the last-write time and the attributes of the source.
    struct stat st {};
    // The contents are already copied at this point, so a failing stat of the source is ignored,
    // and the results of utimensat and chmod are not checked.
    if (stat(from.c_str(), &st) == 0) {
        // utimensat takes the access time first and the modification time second.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, to.c_str(), times, 0);
        chmod(to.c_str(), st.st_mode & 07777);
    }
    return true;
}

} // namespace

DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
    const MappedPath mapped = wincompat::mapPath(path);
    if (!mapped) {
        SetLastError(mapped.error);
        return INVALID_FILE_ATTRIBUTES;
    }
    const HostFileInfo info = wincompat::hostFileInfo(mapped.host);
    if (!info.exists) {
        SetLastError(wincompat::win32ErrorFor(info.error, mapped.host));
        return INVALID_FILE_ATTRIBUTES;
    }
    return wincompat::attributesOf(info);
}

BOOL WINAPI SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    const MappedPath mapped = wincompat::mapPath(path);
    if (!mapped)
        return fail(mapped.error);
    struct stat st {};
    if (stat(mapped.host.c_str(), &st) != 0)
        return fail(wincompat::win32ErrorFor(errno, mapped.host));
    // Only the owner write bit changes; other attribute bits are ignored. For example, mode 0644
    // with FILE_ATTRIBUTE_READONLY becomes 0444, and 0444 without it becomes 0644.
    const mode_t mode =
        (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
    // chmod is skipped when the permission bits would stay the same.
    if ((mode & 07777) != (st.st_mode & 07777) && chmod(mapped.host.c_str(), mode & 07777) != 0)
        return fail(wincompat::win32ErrorFromErrno(errno));
    return succeed();
}

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    const MappedPath mapped = wincompat::mapPath(path);
    if (!mapped)
        return fail(mapped.error);
    if (mkdir(mapped.host.c_str(), 0777) != 0) {
        const int error = errno;
        // A missing or non-folder parent is reported as ERROR_PATH_NOT_FOUND rather than a file
        // error.
        if (error == ENOENT || error == ENOTDIR)
            return fail(ERROR_PATH_NOT_FOUND);
        return fail(wincompat::win32ErrorFromErrno(error));
    }
    return succeed();
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR path) {
    const MappedPath mapped = wincompat::mapPath(path);
    if (!mapped)
        return fail(mapped.error);
    const HostFileInfo info = wincompat::hostFileInfo(mapped.host);
    if (!info.exists)
        return fail(wincompat::win32ErrorFor(info.error, mapped.host));
    if (!info.directory)
        return fail(ERROR_DIRECTORY);
    if (info.link) // a folder link goes, its target stays
        return unlink(mapped.host.c_str()) == 0 ? succeed() : fail(wincompat::win32ErrorFromErrno(errno));
    // A read-only folder is refused before rmdir, even where the host would remove it.
    if (!info.ownerWritable)
        return fail(ERROR_ACCESS_DENIED);
    if (rmdir(mapped.host.c_str()) != 0) {
        const int error = errno;
        // On a folder that is not empty, rmdir may report EEXIST or ENOTEMPTY. EEXIST is mapped
        // here, and the rest go through win32ErrorFromErrno.
        return fail(error == EEXIST ? ERROR_DIR_NOT_EMPTY : wincompat::win32ErrorFromErrno(error));
    }
    return succeed();
}

BOOL WINAPI DeleteFileW(LPCWSTR path) {
    const MappedPath mapped = wincompat::mapPath(path);
    if (!mapped)
        return fail(mapped.error);
    const HostFileInfo info = wincompat::hostFileInfo(mapped.host);
    if (!info.exists)
        return fail(wincompat::win32ErrorFor(info.error, mapped.host));
    if (info.link) // the link goes, never its target
        return unlink(mapped.host.c_str()) == 0 ? succeed() : fail(wincompat::win32ErrorFromErrno(errno));
    // Folders are removed only through RemoveDirectoryW.
    if (info.directory || !info.ownerWritable)
        return fail(ERROR_ACCESS_DENIED);
    if (unlink(mapped.host.c_str()) != 0)
        return fail(wincompat::win32ErrorFor(errno, mapped.host));
    return succeed();
}

BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    // Delayed moves are only recorded, and both paths are passed on as written, without mapping or
    // checks here.
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        const DWORD result = wincompat::recordPendingRename(from, to, flags);
        return result == ERROR_SUCCESS ? succeed() : fail(result);
    }
    const MappedPath source = wincompat::mapPath(from);
    if (!source)
        return fail(source.error);
    const MappedPath mappedTarget = wincompat::mapPath(to);
    if (!mappedTarget)
        return fail(mappedTarget.error);
    const HostFileInfo sourceInfo = wincompat::hostFileInfo(source.host);
    if (!sourceInfo.exists)
        return fail(wincompat::win32ErrorFor(sourceInfo.error, source.host));

    fs::path target = mappedTarget.host;
    // This is checked before the target's existence, so a rename that only changes case is not
    // refused as ERROR_ALREADY_EXISTS.
    if (sameEntry(source.host, target)) {
        // The same entry under another case of its name: a rename to the case as written.
        target = target.parent_path() / wincompat::toUtf8(writtenName(to));
        // If the name already has the written case, there is nothing to rename.
        if (target == source.host)
            return succeed();
        if (rename(source.host.c_str(), target.c_str()) != 0)
            return fail(wincompat::win32ErrorFromErrno(errno));
        return succeed();
    }

    const HostFileInfo targetInfo = wincompat::hostFileInfo(target);
    if (targetInfo.exists) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return fail(ERROR_ALREADY_EXISTS);
        // Replacing is refused when either side is a folder or the target is read-only.
        if (targetInfo.directory || sourceInfo.directory || !targetInfo.ownerWritable)
            return fail(ERROR_ACCESS_DENIED);
    }
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    // Without MOVEFILE_REPLACE_EXISTING, RENAME_NOREPLACE makes the host refuse an existing target
    // in the same step as the rename. This covers a target created after the check above.
    int result = replace
                     ? rename(source.host.c_str(), target.c_str())
                     : renameat2(AT_FDCWD, source.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && !replace && errno == EINVAL) // a file system without RENAME_NOREPLACE
        result = rename(source.host.c_str(), target.c_str());
    if (result == 0)
        return succeed();
    const int error = errno;
    // EXDEV means the paths are on different file systems. Only a file with MOVEFILE_COPY_ALLOWED
    // is then copied and its source unlinked, and the unlink result is not checked.
    if (error == EXDEV && !sourceInfo.directory && (flags & MOVEFILE_COPY_ALLOWED)) {
        DWORD code = 0;
        if (!copyContents(source.host, target, code))
            return fail(code);
        unlink(source.host.c_str());
        return succeed();
    }
    if (error == EEXIST)
        return fail(ERROR_ALREADY_EXISTS);
    if (error == ENOENT || error == ENOTDIR)
        return fail(ERROR_PATH_NOT_FOUND); // the source exists: the target's folder does not
    return fail(wincompat::win32ErrorFromErrno(error));
}

BOOL WINAPI MoveFileW(LPCWSTR from, LPCWSTR to) {
    // Allows moves across volumes but never replaces an existing target.
    return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    const MappedPath source = wincompat::mapPath(from);
    if (!source)
        return fail(source.error);
    const MappedPath target = wincompat::mapPath(to);
    if (!target)
        return fail(target.error);
    const HostFileInfo sourceInfo = wincompat::hostFileInfo(source.host);
    if (!sourceInfo.exists)
        return fail(wincompat::win32ErrorFor(sourceInfo.error, source.host));
    if (sourceInfo.directory)
        return fail(ERROR_ACCESS_DENIED);
    const HostFileInfo targetInfo = wincompat::hostFileInfo(target.host);
    if (targetInfo.exists) {
        if (failIfExists)
            return fail(ERROR_FILE_EXISTS);
        // Copying a file onto itself is refused before anything is overwritten.
        if (sameEntry(source.host, target.host))
            return fail(ERROR_SHARING_VIOLATION); // the source is open for reading while it is replaced
        if (targetInfo.directory || !targetInfo.ownerWritable)
            return fail(ERROR_ACCESS_DENIED);
    } else {
        struct stat st {};
        // For a new target, its parent must exist and be a folder.
        if (stat(target.host.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(ERROR_PATH_NOT_FOUND);
    }
    DWORD code = 0;
    return copyContents(source.host, target.host, code) ? succeed() : fail(code);
}
