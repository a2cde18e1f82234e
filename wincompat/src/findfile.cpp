// FindFirstFileW / FindNextFileW / FindClose. The folder is read once when the search starts; the
// matches come back in case-insensitive name order, "." and ".." first, as NTFS lists them.
#include "internal/fs.h"
#include "internal/handle.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>

namespace fs = std::filesystem;

namespace {

constexpr DWORD kReparseTagSymlink = 0xA000000C;

struct FindObject : wincompat::KernelObject {
    std::mutex mutex;
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

WIN32_FIND_DATAW findData(const std::wstring& name, const wincompat::HostFileInfo& info) {
    WIN32_FIND_DATAW data;
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = wincompat::attributesOf(info);
    data.ftCreationTime = info.creation;
    data.ftLastAccessTime = info.access;
    data.ftLastWriteTime = info.write;
    data.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFFu);
    data.dwReserved0 = info.link ? kReparseTagSymlink : 0;
    const size_t length = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.begin(), length, data.cFileName);
    return data;
}

HANDLE failFind(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

bool isDriveRoot(const fs::path& host) {
    return wincompat::toWindowsPath(host).size() == 3;
}

} // namespace

HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (!pattern || !data)
        return failFind(ERROR_INVALID_PARAMETER);
    const std::wstring text(pattern);
    if (text.empty() || text.back() == L'\\' || text.back() == L'/')
        return failFind(ERROR_FILE_NOT_FOUND);

    std::wstring folder, name;
    const auto slash = text.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        folder = text.substr(0, slash + 1);
        name = text.substr(slash + 1);
    } else if (text.size() >= 2 && text[1] == L':') {
        folder = text.substr(0, 2);
        name = text.substr(2);
    } else {
        folder = L".";
        name = text;
    }
    const wincompat::MappedPath mappedFolder = wincompat::mapPath(folder.c_str());
    if (!mappedFolder)
        return failFind(mappedFolder.error);
    const wincompat::HostFileInfo folderInfo = wincompat::hostFileInfo(mappedFolder.host);
    if (!folderInfo.exists || !folderInfo.directory)
        return failFind(ERROR_PATH_NOT_FOUND);

    auto search = std::make_shared<FindObject>();
    if (!wincompat::hasWildcards(name)) {
        // One name (or "." / ".."): the entry it names, under the name it has on disk.
        const wincompat::MappedPath mapped = wincompat::mapPath(pattern);
        if (!mapped)
            return failFind(mapped.error);
        const wincompat::HostFileInfo info = wincompat::hostFileInfo(mapped.host);
        if (!info.exists || isDriveRoot(mapped.host))
            return failFind(ERROR_FILE_NOT_FOUND);
        search->entries.push_back(findData(wincompat::fromUtf8(mapped.host.filename().string()), info));
    } else {
        if (!isDriveRoot(mappedFolder.host)) {
            if (wincompat::matchesWildcard(name, L"."))
                search->entries.push_back(findData(L".", folderInfo));
            if (wincompat::matchesWildcard(name, L".."))
                search->entries.push_back(findData(
                    L"..", wincompat::hostFileInfo(mappedFolder.host.lexically_normal().parent_path())));
        }
        std::vector<std::pair<std::wstring, std::string>> names; // (sort key, host name)
        if (DIR* dir = opendir(mappedFolder.host.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string hostName(entry->d_name);
                if (hostName == "." || hostName == "..")
                    continue;
                const std::wstring wide = wincompat::fromUtf8(hostName);
                if (wincompat::matchesWildcard(name, wide))
                    names.emplace_back(wincompat::foldCase(wide), hostName);
            }
            closedir(dir);
        } else {
            return failFind(wincompat::win32ErrorFromErrno(errno));
        }
        std::sort(names.begin(), names.end());
        for (const auto& [key, hostName] : names) {
            const wincompat::HostFileInfo info = wincompat::hostFileInfo(mappedFolder.host / hostName);
            if (info.exists) // gone since the folder was read
                search->entries.push_back(findData(wincompat::fromUtf8(hostName), info));
        }
    }
    if (search->entries.empty())
        return failFind(ERROR_FILE_NOT_FOUND);
    *data = search->entries[0];
    search->next = 1;
    return wincompat::registerHandle(std::move(search));
}

BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    const auto search = wincompat::lookupHandleAs<FindObject>(find);
    if (!search || !data) {
        SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(search->mutex);
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = search->entries[search->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE find) {
    if (!wincompat::lookupHandleAs<FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return wincompat::closeHandle(find) ? TRUE : FALSE;
}
