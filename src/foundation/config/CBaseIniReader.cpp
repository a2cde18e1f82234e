#include "foundation/config/CBaseIniReader.h"

#include <cstdio>
#include <cwctype>
#include <string_view>
#include <vector>

namespace Tembra {
namespace {

constexpr int kLineBufferSize = 1024;
constexpr errno_t kFileNotFound = 2;

std::wstring_view trim(std::wstring_view text) {
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.remove_suffix(1);
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
        text.remove_prefix(1);
    return text;
}

// The line converted from the thread's ANSI code page.
std::wstring fromAnsi(const char* line) {
    const int chars = MultiByteToWideChar(CP_THREAD_ACP, 0, line, -1, nullptr, 0);
    if (chars <= 0)
        return {};
    std::vector<wchar_t> wide(static_cast<size_t>(chars));
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, line, -1, wide.data(), chars) <= 0)
        return {};
    return std::wstring(wide.data());
}

} // namespace

CBaseIniReader::~CBaseIniReader() = default;

bool CBaseIniReader::Load(const std::wstring& path) {
    if (path.empty())
        return false;
    m_path = path;
    m_currentSection.clear();
    FILE* file = nullptr;
    const errno_t error = _wfopen_s(&file, m_path.c_str(), L"r");
    if (error != 0 || file == nullptr) {
        if (error != kFileNotFound)
            m_path.clear();
        return false;
    }
    char line[kLineBufferSize];
    while (std::fgets(line, kLineBufferSize, file) != nullptr)
        ParseLine(line);
    std::fclose(file);
    return true;
}

bool CBaseIniReader::GetInt(const std::wstring& section, const std::wstring& key, int& value) {
    return LookupInt(section + L"." + key, value);
}

bool CBaseIniReader::GetString(const std::wstring& section, const std::wstring& key, std::wstring& value) {
    return LookupString(section + L"." + key, value);
}

bool CBaseIniReader::SetInt(const std::wstring& section, const std::wstring& key, int value) {
    return SetString(section, key, std::to_wstring(value));
}

bool CBaseIniReader::SetString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& value) {
    if (m_path.empty() ||
        !WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), m_path.c_str()))
        return false;
    UpdateCache(section, key, value, true);
    return true;
}

bool CBaseIniReader::ParseLine(const char* line) {
    if (line == nullptr)
        return false;
    const std::wstring wide = fromAnsi(line);
    const std::wstring_view text = trim(wide);
    if (text.empty() || text.front() == L';')
        return false;
    if (text.front() == L'[' && text.back() == L']') {
        const std::wstring_view name = trim(text.substr(1, text.size() - 2));
        if (!name.empty())
            m_currentSection = name;
        return true;
    }
    const size_t equals = text.find(L'=');
    if (equals == std::wstring_view::npos)
        return false;
    UpdateCache(m_currentSection, std::wstring(trim(text.substr(0, equals))),
                std::wstring(trim(text.substr(equals + 1))), false);
    return true;
}

} // namespace Tembra
