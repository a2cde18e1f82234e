#include "foundation/config/CObfuscatedIniReader.h"

#include "foundation/config/IniHexText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tembra {
namespace {

constexpr size_t kHeaderTextLength = 2 * sizeof(ObfuscatedIniValueHeader) + 2;
constexpr std::wstring_view kHeaderTextStart = L"56585247"; // the magic "VXRG" in hexadecimal

// The n characters (all of them when the text is shorter) of text in the thread's ANSI code page, padded
// with zero bytes to n.
std::vector<BYTE> ansiBytes(const std::wstring& text, size_t n) {
    std::vector<BYTE> bytes(n, 0);
    if (text.empty())
        return bytes;
    const int size = WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return bytes;
    std::vector<char> ansi(static_cast<size_t>(size));
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()), ansi.data(), size,
                        nullptr, nullptr);
    std::memcpy(bytes.data(), ansi.data(), std::min(n, ansi.size()));
    return bytes;
}

} // namespace

bool CObfuscatedIniReader::Load(const std::wstring& path) {
    m_headers.clear();
    m_sections.clear();
    if (!CBaseIniReader::Load(path)) {
        m_headers.clear();
        m_sections.clear();
        return false;
    }
    for (const auto& [fullKey, headerText] : m_headers)
        decodeEntry(fullKey, headerText);
    m_headers.clear();
    return true;
}

CObfuscatedIniReader::Entry* CObfuscatedIniReader::findEntry(const std::wstring& fullKey) {
    const size_t dot = fullKey.find(L'.');
    if (dot == std::wstring::npos)
        return nullptr;
    const auto section = m_sections.find(fullKey.substr(0, dot));
    if (section == m_sections.end())
        return nullptr;
    const auto entry = section->second.find(fullKey.substr(dot + 1));
    return entry == section->second.end() ? nullptr : &entry->second;
}

bool CObfuscatedIniReader::LookupString(const std::wstring& fullKey, std::wstring& value) {
    const Entry* entry = findEntry(fullKey);
    if (entry == nullptr || (m_decodedOnly && !entry->decoded))
        return false;
    value = entry->value;
    return true;
}

bool CObfuscatedIniReader::LookupInt(const std::wstring& fullKey, int& value) {
    std::wstring text;
    if (!LookupString(fullKey, text))
        return false;
    value = _wtoi(text.c_str());
    return true;
}

bool CObfuscatedIniReader::GetSection(const std::wstring& section,
                                      std::map<std::wstring, std::wstring>& values) {
    const auto found = m_sections.find(section);
    if (found == m_sections.end())
        return false;
    for (const auto& [key, entry] : found->second)
        values[key] = entry.value;
    return true;
}

bool CObfuscatedIniReader::UpdateCache(const std::wstring& section, const std::wstring& key,
                                       const std::wstring& value, bool force) {
    const auto found = m_sections.find(section);
    if (found != m_sections.end() && !force && found->second.count(key) != 0)
        return false;
    if (!key.empty() && key.front() == L'_' && value.size() == kHeaderTextLength &&
        value.starts_with(kHeaderTextStart)) {
        // The first header line of a key wins, as its first data line does.
        m_headers.emplace(section + L"." + key.substr(1), value);
        return false;
    }
    m_sections[section][key] = Entry{value, false, kIniValueText};
    return true;
}

void CObfuscatedIniReader::decodeEntry(const std::wstring& fullKey, const std::wstring& headerText) {
    Entry* entry = findEntry(fullKey);
    if (entry == nullptr)
        return;
    ObfuscatedIniValueHeader header{};
    if (!internal::scanHexBytes(headerText, reinterpret_cast<BYTE*>(&header), sizeof header) ||
        std::memcmp(header.magic, kObfuscatedIniMagic, sizeof header.magic) != 0 ||
        header.version != kObfuscatedIniVersion || header.flag == 0)
        return;

    if (header.type == kIniValueText) {
        const long long digits = static_cast<long long>(entry->value.size());
        if (digits < 1)
            return;
        const DWORD n = static_cast<DWORD>((digits - 1) / 2);
        std::vector<BYTE> data(n);
        if (!internal::scanHexBytes(entry->value, data.data(), n))
            return;
        std::vector<BYTE> plain(n + 1, 0);
        if (decodeValue(data.data(), n, plain.data(), n, header) != ERROR_SUCCESS)
            return;
        const char* text = reinterpret_cast<const char*>(plain.data());
        const int chars = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
        if (chars <= 0)
            return;
        std::vector<wchar_t> wide(static_cast<size_t>(chars));
        if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide.data(), chars) <= 0)
            return;
        *entry = Entry{std::wstring(wide.data()), true, kIniValueText};
    } else if (header.type == kIniValueInteger) {
        BYTE data[sizeof(std::int32_t)];
        BYTE plain[sizeof(std::int32_t)];
        if (!internal::scanHexBytes(entry->value, data, sizeof data) ||
            decodeValue(data, sizeof data, plain, sizeof plain, header) != ERROR_SUCCESS)
            return;
        std::int32_t number;
        std::memcpy(&number, plain, sizeof number);
        *entry = Entry{std::to_wstring(number), true, kIniValueInteger};
    }
}

bool CObfuscatedIniReader::writeValue(const std::wstring& section, const std::wstring& key,
                                      ObfuscatedIniValueHeader& header, BYTE* data, DWORD n) {
    const std::wstring headerKey = L"_" + key;
    return WritePrivateProfileStructW(section.c_str(), headerKey.c_str(), &header, sizeof header,
                                      path().c_str()) &&
           WritePrivateProfileStructW(section.c_str(), key.c_str(), data, n, path().c_str());
}

bool CObfuscatedIniReader::SetInt(const std::wstring& section, const std::wstring& key, int value) {
    if (path().empty())
        return false;
    const std::int32_t number = value;
    BYTE plain[sizeof number];
    std::memcpy(plain, &number, sizeof number);
    BYTE data[sizeof number];
    ObfuscatedIniValueHeader header{};
    if (encodeValue(plain, sizeof plain, kIniValueInteger, data, sizeof data, header) != ERROR_SUCCESS ||
        !writeValue(section, key, header, data, sizeof data))
        return false;
    m_sections[section][key] = Entry{std::to_wstring(number), true, kIniValueInteger};
    return true;
}

bool CObfuscatedIniReader::SetString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& value) {
    if (path().empty())
        return false;
    const DWORD n = static_cast<DWORD>(value.size());
    std::vector<BYTE> plain = ansiBytes(value, n);
    std::vector<BYTE> data(n);
    ObfuscatedIniValueHeader header{};
    if (encodeValue(plain.data(), n, kIniValueText, data.data(), n, header) != ERROR_SUCCESS ||
        !writeValue(section, key, header, data.data(), n))
        return false;
    m_sections[section][key] = Entry{value, true, kIniValueText};
    return true;
}

} // namespace Tembra
