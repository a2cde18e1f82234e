// The expansion loop and the resolvers that the two path-macro expanders share.
#pragma once

#include "wincompat/windows.h"

#include <regex>
#include <string>
#include <utility>

namespace Tembra::internal {

// A macro: "$(", one or more characters other than "$", "(" and ")", and ")".
inline constexpr const wchar_t* kMacroPattern = L"\\$\\([^$()]+\\)";

// Scans text once from left to right and replaces each macro by resolve(macro). A value is never scanned
// again, so a macro inside it stays as it is; the text around the macros is copied unchanged.
template <class Resolve>
void ExpandMacroText(std::wstring& text, const std::wregex& pattern, Resolve&& resolve) {
    const std::wstring rest = std::move(text);
    text.clear();
    auto position = rest.cbegin();
    std::wsmatch match;
    while (std::regex_search(position, rest.cend(), match, pattern)) {
        const std::wstring value = resolve(match.str(0));
        text.append(position, match[0].first);
        text.append(value);
        position = match[0].second;
    }
    text.append(position, rest.cend());
}

// The path of a known folder through a shell API (Ostrel::ShlObjAPI or Tembra::ShlObjAPI); empty when the
// folder cannot be had. A buffer handed back is freed also when the call failed.
template <class ShellAPI>
std::wstring KnownFolderPath(ShellAPI& shell, const GUID& folder) {
    PWSTR path = nullptr;
    const HRESULT result = shell.getKnownFolderPath(folder, 0, nullptr, &path);
    std::wstring text;
    if (SUCCEEDED(result) && path != nullptr)
        text = path;
    if (path != nullptr)
        CoTaskMemFree(path);
    return text;
}

// "$(OS.Platform)": the name of a platform value; empty for a value outside 0 to 2.
std::wstring PlatformName(unsigned platform);

} // namespace Tembra::internal
