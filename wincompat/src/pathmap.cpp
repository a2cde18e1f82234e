// Windows paths and host paths: normalisation with the Windows rules, the drive mapping (C: is the
// machine's drive_c, Z: the host's root) and the case-insensitive look-up of existing names.
#include "internal/fs.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wincompat {
namespace {

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool startsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::optional<std::string> hostCurrentDirectory() {
    std::vector<char> buffer(512);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::wstring hostToWindowsText(std::string_view host) {
    std::wstring text = fromUtf8(host);
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}

// The folders that stand for "C:\": the root's drive_c as named and as the host resolves it (the current
// folder comes back from getcwd() with links resolved).
const std::vector<std::string>& driveCFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> result;
        const fs::path named = (machineRoot() / "drive_c").lexically_normal();
        result.push_back(named.string());
        std::error_code ignored;
        const fs::path resolved = fs::weakly_canonical(named, ignored);
        if (!resolved.empty() && resolved != named)
            result.push_back(resolved.string());
        return result;
    }();
    return folders;
}

std::vector<std::wstring> splitComponents(std::wstring_view rest) {
    std::vector<std::wstring> parts;
    size_t i = 0;
    while (i <= rest.size()) {
        size_t end = i;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        std::wstring part(rest.substr(i, end - i));
        if (part == L"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(std::move(part));
        }
        i = end + 1;
    }
    return parts;
}

struct SplitPath {
    wchar_t drive = 0;
    std::vector<std::wstring> components;
    bool trailingSeparator = false;
};

std::optional<std::string> findIgnoringCase(const std::string& folder, const std::wstring& name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..")
            continue;
        if (equalsIgnoreCase(fromUtf8(candidate), name) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    closedir(dir);
    return best;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Walks the components from the drive's folder, taking each existing name in the case it has on disk.
fs::path resolve(const std::string& base, const std::vector<std::wstring>& components) {
    std::string current = base;
    size_t i = 0;
    for (; i < components.size(); ++i) {
        const std::string exact = join(current, toUtf8(components[i]));
        struct stat st {};
        if (lstat(exact.c_str(), &st) == 0) {
            current = exact;
            continue;
        }
        if (errno != ENOENT)
            break;
        const auto found = findIgnoringCase(current, components[i]);
        if (!found)
            break;
        current = join(current, *found);
    }
    for (; i < components.size(); ++i)
        current = join(current, toUtf8(components[i]));
    return fs::path(current);
}

std::optional<SplitPath> splitWindowsPath(std::wstring_view input) {
    const auto full = fullWindowsPath(input);
    if (!full)
        return std::nullopt;
    SplitPath split;
    split.drive = (*full)[0];
    split.components = splitComponents(std::wstring_view(*full).substr(3));
    split.trailingSeparator = full->size() > 3 && full->back() == L'\\';
    return split;
}

} // namespace

std::wstring currentWindowsDirectory() {
    const auto host = hostCurrentDirectory();
    return host ? toWindowsPath(fs::path(*host)) : std::wstring(L"C:\\");
}

std::optional<std::wstring> fullWindowsPath(std::wstring_view input) {
    if (input.empty())
        return std::nullopt;
    if (input[0] == L'/') {
        // A host path: its Windows form.
        const std::string host = toUtf8(input);
        std::wstring windows = toWindowsPath(fs::path(host).lexically_normal());
        if (host.size() > 1 && host.back() == '/' && windows.back() != L'\\')
            windows += L'\\';
        return windows;
    }
    std::wstring path(input);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\??\\")) {
        path.erase(0, 4);
        if (startsWithIgnoringCase(path, L"UNC\\"))
            return std::nullopt;
    } else if (path.starts_with(L"\\\\")) {
        return std::nullopt; // UNC shares and devices ("\\.\") have no place on this machine
    }
    if (path.empty())
        return std::nullopt;

    wchar_t drive = 0;
    std::wstring rest;
    const bool hasDrive = path.size() >= 2 && path[1] == L':' &&
                          ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
    if (hasDrive) {
        drive = static_cast<wchar_t>(path[0] & ~0x20);
        rest = path.substr(2);
        if (rest.empty() || rest[0] != L'\\') {
            // "C:name": relative to the current folder when it is on that drive, else to the drive's root.
            const std::wstring current = currentWindowsDirectory();
            rest = (current[0] == drive ? current.substr(2) : std::wstring()) + L"\\" + rest;
        }
    } else {
        const std::wstring current = currentWindowsDirectory();
        drive = current[0];
        rest = path[0] == L'\\' ? path : current.substr(2) + L"\\" + path;
    }
    const auto components = splitComponents(rest);
    std::wstring result{drive, L':', L'\\'};
    for (size_t i = 0; i < components.size(); ++i) {
        if (i)
            result += L'\\';
        result += components[i];
    }
    if (!components.empty() && isSeparator(path.back()))
        result += L'\\';
    return result;
}

std::optional<fs::path> toHostPath(std::wstring_view windowsPath) {
    const auto split = splitWindowsPath(windowsPath);
    if (!split)
        return std::nullopt;
    std::string base;
    if (split->drive == L'C')
        base = driveCFolders().front();
    else if (split->drive == L'Z')
        base = "/";
    else
        return std::nullopt;
    return resolve(base, split->components);
}

std::wstring toWindowsPath(const fs::path& hostPath) {
    fs::path path = hostPath;
    if (!path.is_absolute()) {
        const auto current = hostCurrentDirectory();
        path = fs::path(current ? *current : "/") / path;
    }
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    for (const std::string& driveC : driveCFolders()) {
        if (text == driveC)
            return L"C:\\";
        if (text.size() > driveC.size() && text.starts_with(driveC) && text[driveC.size()] == '/')
            return L"C:" + hostToWindowsText(std::string_view(text).substr(driveC.size()));
    }
    return L"Z:" + hostToWindowsText(text);
}

MappedPath mapPath(LPCWSTR windowsPath) {
    MappedPath mapped;
    if (!windowsPath) {
        mapped.error = ERROR_INVALID_PARAMETER;
        return mapped;
    }
    const auto split = splitWindowsPath(windowsPath);
    if (!split || (split->drive != L'C' && split->drive != L'Z')) {
        mapped.error = ERROR_PATH_NOT_FOUND;
        return mapped;
    }
    for (const auto& component : split->components) {
        for (wchar_t c : component) {
            if (c < 32 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*' ||
                c == L':') {
                mapped.error = ERROR_INVALID_NAME;
                return mapped;
            }
        }
    }
    mapped.host =
        resolve(split->drive == L'C' ? driveCFolders().front() : std::string("/"), split->components);
    return mapped;
}

} // namespace wincompat
