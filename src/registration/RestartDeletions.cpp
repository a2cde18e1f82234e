#include "registration/RestartDeletions.h"

#include "foundation/config/CRegKey.h"

#include "wincompat/windows.h"

#include <vector>

namespace Ostrel {

namespace {

constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";
// The prefix of every path in the list.
constexpr wchar_t kObjectPrefix[] = L"\\??\\";

std::wstring fullPath(const std::wstring& path) {
    const DWORD chars = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (chars == 0)
        return path;
    std::wstring full(chars, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), chars, full.data(), nullptr);
    if (written == 0 || written >= chars)
        return path;
    full.resize(written);
    return full;
}

// The strings of the list: pairs of a source and its target (empty for a deletion).
std::vector<std::wstring> pendingOperations() {
    Tembra::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return {};
    DWORD type = REG_NONE;
    ULONG bytes = 0;
    if (key.QueryValue(kPendingValue, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return {};
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
    if (key.QueryValue(kPendingValue, &type, data.data(), &bytes) != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return {};
    data.resize(bytes / sizeof(wchar_t));
    std::vector<std::wstring> strings;
    std::size_t position = 0;
    while (position < data.size()) {
        std::size_t end = position;
        while (end < data.size() && data[end] != L'\0')
            ++end;
        std::wstring text(data.begin() + static_cast<std::ptrdiff_t>(position),
                          data.begin() + static_cast<std::ptrdiff_t>(end));
        // An empty source ends the list; an empty target is a deletion.
        if (text.empty() && strings.size() % 2 == 0)
            break;
        strings.push_back(std::move(text));
        position = end + 1;
    }
    return strings;
}

} // namespace

bool isMarkedForRestartRemoval(const std::wstring& path) {
    const std::wstring wanted = kObjectPrefix + fullPath(path);
    const std::vector<std::wstring> strings = pendingOperations();
    for (std::size_t source = 0; source < strings.size(); source += 2) {
        if (::_wcsicmp(strings[source].c_str(), wanted.c_str()) == 0)
            return true;
    }
    return false;
}

} // namespace Ostrel
