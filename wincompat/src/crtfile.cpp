// The C runtime's file calls on Windows paths: _wstat64, the stdio opens and the standard file streams
// opened on a wide path. Streams opened in text mode (the default, as in the Windows runtime) turn CR LF
// into LF when reading and LF into CR LF when writing. Wide streams convert with the "C" locale as the
// Windows runtime does: one byte is one character (0 to 255); a wider character cannot be written.
// Sharing flags are accepted and not enforced; a ", ccs=" encoding in a mode is not supported and ignored.
#include "internal/fs.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/crt.h"
#include "wincompat/errors.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <locale>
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

// ---- standard streams ----------------------------------------------------------------------------------

// The conversion of the Windows runtime's "C" locale for file streams: a byte is a character, and in
// text mode CR LF is LF. A CR whose follower is not yet read is carried in the state.
template <class CharT>
class ByteCodecvt : public std::codecvt<CharT, char, std::mbstate_t> {
public:
    explicit ByteCodecvt(bool text)
        : std::codecvt<CharT, char, std::mbstate_t>(static_cast<std::size_t>(0)), text_(text) {}

protected:
    using result = typename std::codecvt<CharT, char, std::mbstate_t>::result;
    static constexpr result ok = std::codecvt_base::ok;
    static constexpr result partial = std::codecvt_base::partial;
    static constexpr result error = std::codecvt_base::error;
    static constexpr result noconv = std::codecvt_base::noconv;

    static bool pending(const std::mbstate_t& state) {
        int flag = 0;
        std::memcpy(&flag, &state, sizeof flag);
        return flag != 0;
    }
    static void setPending(std::mbstate_t& state, bool value) {
        const int flag = value ? 1 : 0;
        std::memcpy(&state, &flag, sizeof flag);
    }

    result do_out(std::mbstate_t&, const CharT* from, const CharT* fromEnd, const CharT*& fromNext, char* to,
                  char* toEnd, char*& toNext) const override {
        result outcome = ok;
        for (; from != fromEnd; ++from) {
            const auto value = static_cast<std::make_unsigned_t<CharT>>(*from);
            if (value > 0xFF) {
                outcome = error;
                break;
            }
            const bool newline = text_ && *from == CharT('\n');
            if (toEnd - to < (newline ? 2 : 1)) {
                outcome = partial;
                break;
            }
            if (newline)
                *to++ = '\r';
            *to++ = static_cast<char>(value);
        }
        fromNext = from;
        toNext = to;
        return outcome;
    }

    result do_in(std::mbstate_t& state, const char* from, const char* fromEnd, const char*& fromNext,
                 CharT* to, CharT* toEnd, CharT*& toNext) const override {
        bool carried = pending(state);
        while (to != toEnd && from != fromEnd) {
            if (carried) {
                carried = false;
                if (*from == '\n') {
                    *to++ = CharT('\n');
                    ++from;
                } else {
                    *to++ = CharT('\r');
                }
                continue;
            }
            if (text_ && *from == '\r') {
                carried = true;
                ++from;
                continue;
            }
            *to++ = static_cast<CharT>(static_cast<unsigned char>(*from++));
        }
        setPending(state, carried);
        fromNext = from;
        toNext = to;
        return ok;
    }

    result do_unshift(std::mbstate_t&, char* to, char*, char*& toNext) const override {
        toNext = to;
        return noconv;
    }

    int do_length(std::mbstate_t& state, const char* from, const char* fromEnd, size_t max) const override {
        const char* start = from;
        bool carried = pending(state);
        size_t produced = 0;
        while (produced < max && from != fromEnd) {
            if (carried) {
                carried = false;
                if (*from == '\n')
                    ++from;
                ++produced;
                continue;
            }
            if (text_ && *from == '\r') {
                carried = true;
                ++from;
                continue;
            }
            ++from;
            ++produced;
        }
        setPending(state, carried);
        return static_cast<int>(from - start);
    }

    int do_encoding() const noexcept override { return text_ ? 0 : 1; }
    int do_max_length() const noexcept override { return text_ ? 2 : 1; }
    bool do_always_noconv() const noexcept override { return false; }

private:
    bool text_;
};

template <class CharT>
const std::locale& streamLocale(bool text) {
    static const std::locale textLocale(std::locale::classic(), new ByteCodecvt<CharT>(true));
    static const std::locale binaryLocale(std::locale::classic(), new ByteCodecvt<CharT>(false));
    return text ? textLocale : binaryLocale;
}

template <class Stream>
void openStream(Stream& stream, const wchar_t* path, std::ios_base::openmode mode,
                std::ios_base::openmode implied) {
    using CharT = typename Stream::char_type;
    const bool text = !(mode & std::ios_base::binary);
    if (std::is_same_v<CharT, char> && !text)
        stream.imbue(std::locale::classic());
    else
        stream.imbue(streamLocale<CharT>(text));
    const MappedPath mapped = path ? mapPath(path) : MappedPath{{}, 87};
    if (!mapped) {
        stream.setstate(std::ios_base::failbit);
        return;
    }
    const bool writes = ((mode | implied) & (std::ios_base::out | std::ios_base::app)) != 0;
    const HostFileInfo info = hostFileInfo(mapped.host);
    if (info.exists && (info.directory || (writes && !info.ownerWritable))) {
        stream.setstate(std::ios_base::failbit);
        return;
    }
    stream.open(mapped.host, mode);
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

void _wopen_stream(std::basic_ifstream<wchar_t>& stream, const wchar_t* path, std::ios_base::openmode mode,
                   int) {
    wincompat::openStream(stream, path, mode, std::ios_base::in);
}

void _wopen_stream(std::basic_ofstream<wchar_t>& stream, const wchar_t* path, std::ios_base::openmode mode,
                   int) {
    wincompat::openStream(stream, path, mode, std::ios_base::out);
}

void _wopen_stream(std::basic_ifstream<char>& stream, const wchar_t* path, std::ios_base::openmode mode,
                   int) {
    wincompat::openStream(stream, path, mode, std::ios_base::in);
}

void _wopen_stream(std::basic_ofstream<char>& stream, const wchar_t* path, std::ios_base::openmode mode,
                   int) {
    wincompat::openStream(stream, path, mode, std::ios_base::out);
}
