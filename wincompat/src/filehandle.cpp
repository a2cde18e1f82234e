// File handles: CreateFileW and the synchronous calls on the handle it returns. Sharing modes are not
// enforced (every open shares everything, as FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
// overlapped structures only give the file position of a call, the call itself completes at once.
#include "internal/file_object.h"
#include "internal/fs.h"
#include "internal/handle.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The specific access bits for reading and writing data, tested together with the generic rights.
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;

using wincompat::FileObject;

HANDLE failHandle(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

std::shared_ptr<FileObject> fileOf(HANDLE handle) {
    return wincompat::lookupHandleAs<FileObject>(handle);
}

// Joins the two halves into a 64-bit offset: OffsetHigh 1 with Offset 0x10 gives 0x100000010.
off_t overlappedOffset(const OVERLAPPED* overlapped) {
    return static_cast<off_t>((static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) |
                              overlapped->Offset);
}

} // namespace

HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE) {
    const wincompat::MappedPath mapped = wincompat::mapPath(path);
    if (!mapped)
        return failHandle(mapped.error);
    const bool read = (access & (GENERIC_READ | GENERIC_ALL | kFileReadData)) != 0;
    const bool writeData = (access & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData)) != 0;
    const bool append = (access & FILE_APPEND_DATA) != 0;
    const bool write = writeData || append;
    // Read and write rights give O_RDWR, and write alone gives O_WRONLY. With no data rights at
    // all, the file is opened O_RDONLY.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (append && !writeData)
        flags |= O_APPEND; // append-only access: every write goes to the end of the file

    const wincompat::HostFileInfo info = wincompat::hostFileInfo(mapped.host);
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS. Its handle gets neither read nor write
    // rights, so ReadFile and WriteFile refuse it.
    if (info.exists && info.directory) {
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))
            return failHandle(ERROR_ACCESS_DENIED);
        if (creationDisposition == CREATE_NEW)
            return failHandle(ERROR_FILE_EXISTS);
        if (creationDisposition != OPEN_EXISTING && creationDisposition != OPEN_ALWAYS)
            return failHandle(ERROR_ACCESS_DENIED);
        const int fd = open(mapped.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return failHandle(wincompat::win32ErrorFromErrno(errno));
        // OPEN_ALWAYS on an existing folder reports ERROR_ALREADY_EXISTS, as it does for files.
        SetLastError(creationDisposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return wincompat::registerHandle(std::make_shared<FileObject>(fd, false, false));
    }
    const bool truncates = creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
    // Checked before open because the host may let root open a read-only file for writing.
    if (info.exists && !info.ownerWritable && (write || truncates))
        return failHandle(ERROR_ACCESS_DENIED);

    // FILE_ATTRIBUTE_READONLY at creation clears the write bits. The new descriptor still has the
    // requested access, because the mode only limits later opens.
    const mode_t createMode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = -1;
    bool existed = false;
    switch (creationDisposition) {
    case CREATE_NEW:
        fd = open(mapped.host.c_str(), flags | O_CREAT | O_EXCL, createMode);
        if (fd < 0 && errno == EEXIST)
            return failHandle(ERROR_FILE_EXISTS);
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        // Tell "created" from "opened" without a race against another process doing the same.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            fd = open(mapped.host.c_str(), flags | O_CREAT | O_EXCL, createMode);
            if (fd >= 0 || errno != EEXIST)
                break;
            // CREATE_ALWAYS empties an existing file as it opens it.
            fd = open(mapped.host.c_str(), flags | (creationDisposition == CREATE_ALWAYS ? O_TRUNC : 0));
            if (fd >= 0)
                existed = true;
            else if (errno != ENOENT)
                break;
        }
        break;
    case OPEN_EXISTING:
        fd = open(mapped.host.c_str(), flags);
        break;
    case TRUNCATE_EXISTING:
        // TRUNCATE_EXISTING needs write access.
        if (!write)
            return failHandle(ERROR_INVALID_PARAMETER);
        fd = open(mapped.host.c_str(), flags | O_TRUNC);
        break;
    default:
        return failHandle(ERROR_INVALID_PARAMETER);
    }
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR means a component of the path is a file, which Windows reports as a path error.
        if (error == ENOTDIR)
            return failHandle(ERROR_PATH_NOT_FOUND);
        return failHandle(wincompat::win32ErrorFor(error, mapped.host));
    }
    // ERROR_ALREADY_EXISTS tells the caller that CREATE_ALWAYS or OPEN_ALWAYS found an existing
    // file.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return wincompat::registerHandle(std::make_shared<FileObject>(fd, read, write));
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
    // The count is zeroed first, so every early failure reports 0 bytes.
    if (bytesWritten)
        *bytesWritten = 0;
    const auto object = fileOf(file);
    if (!object)
        return fail(ERROR_INVALID_HANDLE);
    if (!object->canWrite)
        return fail(ERROR_ACCESS_DENIED);
    if (!buffer && bytesToWrite)
        return fail(ERROR_INVALID_PARAMETER);
    const char* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    // The loop is needed because a write may be short. On an error the partial count is stored
    // before failing.
    while (done < bytesToWrite) {
        // With an overlapped structure, pwrite writes at its offset plus the bytes already done
        // and leaves the file position unchanged.
        const ssize_t n = overlapped ? pwrite(object->fd, data + done, bytesToWrite - done,
                                              overlappedOffset(overlapped) + done)
                                     : write(object->fd, data + done, bytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (bytesWritten)
                *bytesWritten = done;
            return fail(wincompat::win32ErrorFromErrno(errno));
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
    if (bytesRead)
        *bytesRead = 0;
    const auto object = fileOf(file);
    if (!object)
        return fail(ERROR_INVALID_HANDLE);
    if (!object->canRead)
        return fail(ERROR_ACCESS_DENIED);
    if (!buffer && bytesToRead)
        return fail(ERROR_INVALID_PARAMETER);
    char* data = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < bytesToRead) {
        const ssize_t n = overlapped ? pread(object->fd, data + done, bytesToRead - done,
                                             overlappedOffset(overlapped) + done)
                                     : read(object->fd, data + done, bytesToRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (bytesRead)
                *bytesRead = done;
            return fail(errno == EISDIR ? ERROR_INVALID_FUNCTION : wincompat::win32ErrorFromErrno(errno));
        }
        // A read of 0 bytes ends the loop, so a short read at end of file still returns TRUE with
        // fewer bytes.
        if (n == 0)
            break; // end of file
        done += static_cast<DWORD>(n);
    }
    if (bytesRead)
        *bytesRead = done;
    if (overlapped && done == 0 && bytesToRead > 0)
        return fail(ERROR_HANDLE_EOF); // a positioned read past the end fails, as on Windows
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    const auto object = fileOf(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    int whence = SEEK_SET;
    switch (moveMethod) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With distanceHigh, the two halves form one signed 64-bit offset: high -1 with low 0xFFFFFFF6
    // gives -10. Without it, distance is sign-extended.
    const std::int64_t offset =
        distanceHigh ? static_cast<std::int64_t>(
                           (static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                           static_cast<DWORD>(distance))
                     : static_cast<std::int64_t>(distance);
    const off_t position = lseek(object->fd, static_cast<off_t>(offset), whence);
    if (position < 0) {
        // EINVAL from lseek here means the new position would be negative or the origin was
        // invalid; it is reported as ERROR_NEGATIVE_SEEK.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : wincompat::win32ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    const auto low = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    if (low == INVALID_SET_FILE_POINTER)
        SetLastError(ERROR_SUCCESS); // lets the caller tell this position from a failure
    return low;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    const auto object = fileOf(file);
    struct stat st {};
    if (!object || fstat(object->fd, &st) != 0) {
        SetLastError(object ? wincompat::win32ErrorFromErrno(errno) : ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // Folders report a size of 0.
    const auto size = static_cast<std::uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(size >> 32);
    const auto low = static_cast<DWORD>(size & 0xFFFFFFFFu);
    // A low half equal to INVALID_FILE_SIZE is a real size, so the last error is cleared for the
    // caller to tell it from a failure.
    if (low == INVALID_FILE_SIZE)
        SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
    const auto object = fileOf(file);
    if (!object)
        return fail(ERROR_INVALID_HANDLE);
    if (!object->canWrite)
        return fail(ERROR_ACCESS_DENIED);
    // fsync pushes the file's data and metadata to storage before returning.
    if (fsync(object->fd) != 0)
        return fail(wincompat::win32ErrorFromErrno(errno));
    return TRUE;
}
