// The C runtime's file calls on Windows paths: _wstat64 and the stdio opens. Files opened in text mode (the
// default, as in the Windows runtime) turn CR LF into LF when reading and LF into CR LF when writing.
// Sharing flags are accepted and not enforced; a ", ccs=" encoding in a mode is not supported and ignored.
#include "internal/fs.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/crt.h"
#include "wincompat/errors.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace wincompat {
namespace {

// ---- stdio ---------------------------------------------------------------------------------------------

struct OpenMode {
    int flags = 0;
    bool text = true;
    bool write = false;
};

std::optional<OpenMode> parseMode(std::wstring_view mode) {
    if (const auto comma = mode.find(L','); comma != std::wstring_view::npos)
        mode = mode.substr(0, comma); // ", ccs=..."
    OpenMode parsed;
    if (mode.empty())
        return std::nullopt;
    bool plus = false, exclusive = false;
    for (size_t i = 1; i < mode.size(); ++i) {
        switch (mode[i]) {
        case L'+':
            plus = true;
            break;
        case L'b':
            parsed.text = false;
            break;
        case L't':
            parsed.text = true;
            break;
        case L'x':
            exclusive = true;
            break;
        case L'c':
        case L'n':
        case L'N':
        case L'S':
        case L'R':
        case L'T':
        case L'D':
        case L'e':
        case L' ':
            break;
        default:
            return std::nullopt;
        }
    }
    switch (mode[0]) {
    case L'r':
        parsed.flags = plus ? O_RDWR : O_RDONLY;
        break;
    case L'w':
        parsed.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case L'a':
        parsed.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return std::nullopt;
    }
    if (exclusive) {
        if (mode[0] != L'w')
            return std::nullopt;
        parsed.flags |= O_EXCL;
    }
    parsed.flags |= O_CLOEXEC;
    parsed.write = plus || mode[0] != L'r';
    return parsed;
}

// Text-mode translation under a FILE*: the cookie reads and writes the descriptor, turning CR LF into LF
// on the way in and LF into CR LF on the way out.
struct TextFile {
    int fd;
    int lookahead = -1; // a byte read to decide about a CR at the end of a chunk
};

ssize_t readRaw(int fd, char* buffer, size_t size) {
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t textRead(void* cookie, char* buffer, size_t size) {
    auto* file = static_cast<TextFile*>(cookie);
    size_t produced = 0;
    while (produced == 0 && size > 0) {
        std::string raw(size, '\0');
        size_t have = 0;
        if (file->lookahead >= 0) {
            raw[have++] = static_cast<char>(file->lookahead);
            file->lookahead = -1;
        }
        const ssize_t n = readRaw(file->fd, raw.data() + have, size - have);
        if (n < 0)
            return -1;
        have += static_cast<size_t>(n);
        if (have == 0)
            return 0;
        for (size_t i = 0; i < have; ++i) {
            if (raw[i] == '\r') {
                if (i + 1 < have) {
                    if (raw[i + 1] == '\n')
                        continue; // the LF that follows is taken
                } else {
                    char next = 0;
                    const ssize_t more = readRaw(file->fd, &next, 1);
                    if (more == 1) {
                        if (next == '\n') {
                            buffer[produced++] = '\n';
                            continue;
                        }
                        file->lookahead = static_cast<unsigned char>(next);
                    }
                }
            }
            buffer[produced++] = raw[i];
        }
    }
    return static_cast<ssize_t>(produced);
}

ssize_t textWrite(void* cookie, const char* buffer, size_t size) {
    auto* file = static_cast<TextFile*>(cookie);
    std::string out;
    out.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i) {
        if (buffer[i] == '\n')
            out += '\r';
        out += buffer[i];
    }
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(file->fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done ? static_cast<ssize_t>(size) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

int textSeek(void* cookie, off64_t* offset, int whence) {
    auto* file = static_cast<TextFile*>(cookie);
    off64_t target = *offset;
    if (whence == SEEK_CUR && file->lookahead >= 0)
        target -= 1; // the byte held back has not been handed out yet
    file->lookahead = -1;
    const off64_t position = lseek64(file->fd, target, whence);
    if (position < 0)
        return -1;
    *offset = position;
    return 0;
}

int textClose(void* cookie) {
    auto* file = static_cast<TextFile*>(cookie);
    const int result = ::close(file->fd);
    delete file;
    return result;
}

std::string stdioMode(const OpenMode& mode) {
    const int access = mode.flags & O_ACCMODE;
    if (mode.flags & O_APPEND)
        return access == O_RDWR ? "a+" : "a";
    if (access == O_RDONLY)
        return "r";
    return access == O_RDWR ? "r+" : "w";
}

// Opens a FILE* on a Windows path; on failure the errno value.
FILE* openStdio(const wchar_t* path, const wchar_t* modeText, int& error) {
    error = 0;
    const auto mode = modeText ? parseMode(modeText) : std::nullopt;
    if (!path || !mode) {
        error = EINVAL;
        return nullptr;
    }
    // The runtime opens files through CreateFileW, so a failed open also leaves its last error.
    const MappedPath mapped = mapPath(path);
    if (!mapped) {
        error = mapped.error == ERROR_INVALID_NAME ? EINVAL : ENOENT;
        SetLastError(mapped.error);
        return nullptr;
    }
    const HostFileInfo info = hostFileInfo(mapped.host);
    if (info.exists && (info.directory || (mode->write && !info.ownerWritable))) {
        error = EACCES;
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const int fd = ::open(mapped.host.c_str(), mode->flags, 0666);
    if (fd < 0) {
        error = errno == EISDIR ? EACCES : errno;
        SetLastError(win32ErrorFromErrno(errno));
        return nullptr;
    }
    FILE* file = nullptr;
    if (mode->text) {
        auto* cookie = new TextFile{fd};
        file = fopencookie(cookie, stdioMode(*mode).c_str(), {textRead, textWrite, textSeek, textClose});
        if (!file)
            delete cookie;
    } else {
        file = fdopen(fd, stdioMode(*mode).c_str());
    }
    if (!file) {
        error = errno;
        ::close(fd);
    }
    return file;
}

} // namespace
} // namespace wincompat

int _wstat64(const wchar_t* path, struct _stat64* buffer) {
    if (!path || !buffer) {
        errno = EINVAL;
        return -1;
    }
    const wincompat::MappedPath mapped = wincompat::mapPath(path);
    if (!mapped) {
        errno = ENOENT;
        return -1;
    }
    const wincompat::HostFileInfo info = wincompat::hostFileInfo(mapped.host, true);
    if (!info.exists) {
        errno = ENOENT;
        return -1;
    }
    std::memset(buffer, 0, sizeof *buffer);
    // The owner's read, write and execute bits, copied to group and others as the Windows runtime does.
    unsigned short mode = 0400;
    if (info.ownerWritable)
        mode |= 0200;
    if (info.directory) {
        mode |= 0100;
    } else {
        const std::wstring name = wincompat::foldCase(wincompat::fromUtf8(mapped.host.filename().string()));
        for (const wchar_t* extension : {L".exe", L".com", L".bat", L".cmd"})
            if (name.ends_with(extension))
                mode |= 0100;
    }
    mode = static_cast<unsigned short>(mode | (mode >> 3) | (mode >> 6));
    buffer->st_mode = static_cast<unsigned short>((info.directory ? _S_IFDIR : _S_IFREG) | mode);
    const std::wstring windows = wincompat::toWindowsPath(mapped.host);
    buffer->st_dev = buffer->st_rdev = static_cast<unsigned int>(windows[0] - L'A');
    buffer->st_nlink = 1;
    buffer->st_size = static_cast<long long>(info.size);
    buffer->st_atime = wincompat::toUnixSeconds(info.access);
    buffer->st_mtime = wincompat::toUnixSeconds(info.write);
    buffer->st_ctime = wincompat::toUnixSeconds(info.creation);
    return 0;
}

FILE* _wfsopen(const wchar_t* path, const wchar_t* mode, int) {
    int error = 0;
    FILE* file = wincompat::openStdio(path, mode, error);
    if (!file)
        errno = error;
    return file;
}

errno_t _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode) {
    if (!file)
        return EINVAL;
    int error = 0;
    *file = wincompat::openStdio(path, mode, error);
    if (!*file)
        errno = error;
    return error;
}

errno_t fopen_s(FILE** file, const char* path, const char* mode) {
    if (!file)
        return EINVAL;
    if (!path || !mode) {
        *file = nullptr;
        return EINVAL;
    }
    return _wfopen_s(file, wincompat::fromUtf8(path).c_str(), wincompat::fromUtf8(mode).c_str());
}
