#include "internal/pending_renames.h"

#include "internal/fs.h"
#include "internal/root.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"
#include "wincompat/winreg.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wincompat {
namespace {

constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// Every process of the machine appends under this lock, so that no pair is lost to another's append.
class MachineLock {
public:
    MachineLock() {
        const auto path = runFolder() / "pending-renames.lock";
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~MachineLock() {
        if (m_fd >= 0)
            close(m_fd);
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    int m_fd = -1;
};

// The strings of a REG_MULTI_SZ value without its closing empty string.
std::vector<std::wstring> readStrings(HKEY key) {
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, kPendingValue, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ)
        return {};
    std::vector<WCHAR> data(bytes / sizeof(WCHAR) + 1, L'\0');
    if (RegQueryValueExW(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
        ERROR_SUCCESS)
        return {};
    data.resize(bytes / sizeof(WCHAR));
    // The list ends at the closing empty string; the pairs hold empty targets, so count strings in pairs.
    std::vector<std::wstring> strings;
    size_t position = 0;
    while (position < data.size()) {
        size_t end = position;
        while (end < data.size() && data[end] != L'\0')
            ++end;
        std::wstring text(data.begin() + static_cast<std::ptrdiff_t>(position),
                          data.begin() + static_cast<std::ptrdiff_t>(end));
        const bool sourceSlot = strings.size() % 2 == 0;
        if (text.empty() && sourceSlot)
            break; // the closing empty string
        strings.push_back(std::move(text));
        position = end + 1;
    }
    if (strings.size() % 2 != 0)
        strings.push_back(L""); // a source without its target was cut: take it as a deletion
    return strings;
}

} // namespace

DWORD recordPendingRename(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (from == nullptr || from[0] == L'\0' || (flags & MOVEFILE_COPY_ALLOWED))
        return ERROR_INVALID_PARAMETER;
    const auto source = fullWindowsPath(from);
    if (!source)
        return ERROR_PATH_NOT_FOUND;
    std::wstring target;
    if (to != nullptr && to[0] != L'\0') {
        const auto full = fullWindowsPath(to);
        if (!full)
            return ERROR_PATH_NOT_FOUND;
        target = ((flags & MOVEFILE_REPLACE_EXISTING) ? L"!\\??\\" : L"\\??\\") + *full;
    }

    MachineLock lock;
    HKEY key = nullptr;
    LSTATUS result =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return static_cast<DWORD>(result);
    std::vector<std::wstring> strings = readStrings(key);
    strings.push_back(L"\\??\\" + *source);
    strings.push_back(target);
    std::vector<WCHAR> data;
    for (const auto& text : strings) {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(L'\0');
    }
    data.push_back(L'\0');
    result = RegSetValueExW(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * sizeof(WCHAR)));
    RegCloseKey(key);
    return static_cast<DWORD>(result);
}

} // namespace wincompat
