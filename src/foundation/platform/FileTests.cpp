#include "foundation/platform/FileHelpers.h"

// The C runtime's _wstat64 and _S_IFREG.
#include <sys/stat.h>

namespace Tembra {

bool DirectoryExists(LPCWSTR path) {
    if (path == nullptr || *path == L'\0')
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(LPCWSTR path) {
    if (path == nullptr || *path == L'\0')
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsRegularFile(LPCWSTR path) {
    if (path == nullptr)
        return false;
    struct _stat64 status {};
    return _wstat64(path, &status) == 0 && (status.st_mode & _S_IFREG) != 0;
}

} // namespace Tembra
