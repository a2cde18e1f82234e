// Profile files on disk: their two encodings, where a file name points, and the locked replacement of a
// file. Writers take an exclusive flock on the file's folder (every process and every thread opens the
// folder itself, so they all exclude each other) around reading, editing and replacing the file; the new
// text goes to a temporary file in the same folder that is renamed over the old one, so a reader, which
// takes no lock, sees either the old or the new file whole.
#include "internal/codepage.h"
#include "internal/fs.h"
#include "internal/profile.h"
#include "internal/text.h"

#include "wincompat/errors.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wincompat::profile {
namespace {

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The exclusive lock of a folder, held while the object lives.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : m_folder(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_folder.get() < 0) {
            m_error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win32ErrorFromErrno(errno);
            return;
        }
        int result;
        do
            result = flock(m_folder.get(), LOCK_EX);
        while (result != 0 && errno == EINTR);
        m_error = result == 0 ? ERROR_SUCCESS : win32ErrorFromErrno(errno);
    }
    DWORD error() const { return m_error; }

private:
    Descriptor m_folder; // closing the descriptor releases the lock
    DWORD m_error = ERROR_SUCCESS;
};

bool hasFolder(std::wstring_view name) {
    return name.find_first_of(L"\\/") != std::wstring_view::npos || (name.size() >= 2 && name[1] == L':');
}

// The whole file; nothing with errno set when it cannot be read.
std::optional<std::string> readBytes(const fs::path& host) {
    Descriptor file(open(host.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// Writes bytes to a temporary file beside host and renames it over host; the new file keeps the old one's
// permissions.
DWORD replaceFile(const fs::path& host, std::string_view bytes) {
    struct stat old {};
    const mode_t mode = stat(host.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666;
    const fs::path temporary =
        host.parent_path() / ("." + host.filename().string() + "." + std::to_string(getpid()) + ".tmp");
    DWORD error = ERROR_SUCCESS;
    {
        Descriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
        if (file.get() < 0)
            return win32ErrorFromErrno(errno);
        if (fchmod(file.get(), mode) != 0 || !writeAll(file.get(), bytes))
            error = win32ErrorFromErrno(errno);
    }
    if (error == ERROR_SUCCESS && rename(temporary.c_str(), host.c_str()) != 0)
        error = win32ErrorFromErrno(errno);
    if (error != ERROR_SUCCESS)
        unlink(temporary.c_str());
    return error;
}

// The file the name reaches, links followed, so that a link stays a link.
std::optional<fs::path> resolvedPath(LPCWSTR fileName, DWORD& error) {
    ProfilePath path = profilePath(fileName);
    if (path.error != ERROR_SUCCESS) {
        error = path.error;
        return std::nullopt;
    }
    std::error_code ignored;
    fs::path resolved = fs::weakly_canonical(path.host, ignored);
    return resolved.empty() ? path.host : resolved;
}

} // namespace

std::wstring decode(std::string_view bytes, Encoding& encoding) {
    if (bytes.starts_with(kUtf16Mark)) {
        encoding = Encoding::Utf16;
        bytes.remove_prefix(kUtf16Mark.size());
        std::u16string units(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        return fromUtf16(units);
    }
    encoding = Encoding::Ansi;
    return ansiToWide(bytes);
}

std::string encode(std::wstring_view text, Encoding encoding) {
    if (encoding == Encoding::Ansi)
        return wideToAnsi(text);
    std::string bytes(kUtf16Mark);
    for (char16_t unit : toUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

ProfilePath profilePath(LPCWSTR fileName) {
    ProfilePath path;
    if (fileName == nullptr || *fileName == L'\0') {
        path.error = ERROR_INVALID_PARAMETER;
        return path;
    }
    std::wstring name = fileName;
    if (!hasFolder(name))
        name = L"C:\\Windows\\" + name;
    const MappedPath mapped = mapPath(name.c_str());
    path.host = mapped.host;
    path.error = mapped.error;
    return path;
}

std::optional<FileText> readProfile(LPCWSTR fileName, DWORD& error) {
    const auto host = resolvedPath(fileName, error);
    if (!host)
        return std::nullopt;
    const HostFileInfo info = hostFileInfo(*host, true);
    if (info.exists && info.directory) {
        error = ERROR_ACCESS_DENIED;
        return std::nullopt;
    }
    const auto bytes = readBytes(*host);
    if (!bytes) {
        error = win32ErrorFor(errno, *host);
        return std::nullopt;
    }
    FileText file;
    file.text = decode(*bytes, file.encoding);
    error = ERROR_SUCCESS;
    return file;
}

DWORD editProfile(LPCWSTR fileName, bool create, const std::function<bool(Document&)>& edit) {
    DWORD error = ERROR_SUCCESS;
    auto host = resolvedPath(fileName, error);
    if (!host)
        return error;
    const FolderLock lock(host->parent_path());
    if (lock.error() != ERROR_SUCCESS)
        return lock.error();
    // Looked up again under the lock: another writer may have made the file meanwhile.
    host = resolvedPath(fileName, error);
    if (!host)
        return error;

    const HostFileInfo info = hostFileInfo(*host, true);
    if (info.exists && (info.directory || !info.ownerWritable))
        return ERROR_ACCESS_DENIED;
    FileText file;
    if (info.exists) {
        const auto bytes = readBytes(*host);
        if (!bytes)
            return win32ErrorFor(errno, *host);
        file.text = decode(*bytes, file.encoding);
    } else if (!create) {
        return ERROR_SUCCESS;
    }

    Document document(file.text);
    if (!edit(document) && info.exists)
        return ERROR_SUCCESS;
    return replaceFile(*host, encode(document.text(), file.encoding));
}

} // namespace wincompat::profile
