#include "registration/FileIO.h"

#include "wincompat/share.h"

#include <cstdio>

namespace Ostrel {

namespace {

SharedFile shared(FILE* file) {
    if (file == nullptr)
        return {};
    return SharedFile(file, [](FILE* open) { ::fclose(open); });
}

// An open lock file with its exclusive lock; both go with the holder.
class FileLock {
public:
    explicit FileLock(HANDLE file) : m_file(file) {}
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        OVERLAPPED whole{};
        ::UnlockFileEx(m_file, 0, MAXDWORD, MAXDWORD, &whole);
        ::CloseHandle(m_file);
    }

private:
    HANDLE m_file;
};

} // namespace

SharedFile FileIO::fopen(const std::string& path, const std::string& mode) {
    FILE* file = nullptr;
    if (::fopen_s(&file, path.c_str(), mode.c_str()) != 0)
        return {};
    return shared(file);
}

SharedFile FileIO::wfopen(const std::wstring& path, const std::wstring& mode) {
    FILE* file = nullptr;
    if (::_wfopen_s(&file, path.c_str(), mode.c_str()) != 0)
        return {};
    return shared(file);
}

bool FileIO::exists(const std::wstring& path) {
    FILE* file = ::_wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    if (file == nullptr)
        return false;
    ::fclose(file);
    return true;
}

bool FileIO::isAbsent(const std::wstring& path) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool FileIO::replace(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

bool FileIO::remove(const std::wstring& path) {
    return ::DeleteFileW(path.c_str()) != FALSE;
}

std::shared_ptr<void> FileIO::lockExclusive(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ::SetLastError(error);
        return {};
    }
    return std::make_shared<FileLock>(file);
}

} // namespace Ostrel
