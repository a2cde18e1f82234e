// The INI profile functions over the profile file family (internal/profile.h).
#include "internal/profile.h"

#include "wincompat/errors.h"
#include "wincompat/profileapi.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

namespace {

using wincompat::profile::Document;

BOOL succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

BOOL finish(DWORD code) {
    return code == ERROR_SUCCESS ? succeed() : fail(code);
}

// The document of a file; nothing (last error set) when it cannot be read.
std::optional<Document> loadDocument(LPCWSTR fileName) {
    DWORD error = ERROR_SUCCESS;
    auto file = wincompat::profile::readProfile(fileName, error);
    if (!file) {
        SetLastError(error);
        return std::nullopt;
    }
    return Document(file->text);
}

// One value into the caller's buffer: cut to size - 1 characters.
DWORD copyValue(std::wstring_view value, LPWSTR buffer, DWORD size) {
    const size_t count = std::min<size_t>(value.size(), size - 1);
    std::wmemcpy(buffer, value.data(), count);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

// Texts each with a terminator and one more at the end. A list that does not fit is cut and ends in two
// terminators; the result is then size - 2.
DWORD copyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size) {
    std::wstring list;
    for (const auto& item : items)
        list.append(item).push_back(L'\0');
    if (list.size() + 1 <= size) {
        std::wmemcpy(buffer, list.data(), list.size());
        buffer[list.size()] = L'\0';
        if (list.empty() && size >= 2)
            buffer[1] = L'\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = L'\0';
        return 0;
    }
    std::wmemcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = L'\0';
    buffer[size - 1] = L'\0';
    return size - 2;
}

// Without one pair of enclosing quotes.
std::wstring_view unquoted(std::wstring_view value) {
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::wstring_view withoutTrailingBlanks(std::wstring_view text) {
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t'))
        text.remove_suffix(1);
    return text;
}

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

} // namespace

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (section == nullptr || fileName == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    const std::wstring sectionName = section;
    if (key == nullptr)
        return finish(wincompat::profile::editProfile(
            fileName, false, [&](Document& document) { return document.removeSection(sectionName); }));
    const std::wstring keyName = key;
    if (value == nullptr)
        return finish(wincompat::profile::editProfile(
            fileName, false, [&](Document& document) { return document.removeKey(sectionName, keyName); }));
    const std::wstring text = value;
    return finish(wincompat::profile::editProfile(
        fileName, true, [&](Document& document) { return document.setValue(sectionName, keyName, text); }));
}

BOOL WINAPI WritePrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPVOID data, UINT size,
                                       LPCWSTR fileName) {
    if (key == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    if (data == nullptr)
        return WritePrivateProfileStringW(section, key, nullptr, fileName);
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::wstring text;
    text.reserve(2 * size + 2);
    unsigned checksum = 0;
    for (UINT i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
        checksum += bytes[i];
    }
    text += kDigits[(checksum >> 4) & 0x0F];
    text += kDigits[checksum & 0x0F];
    return WritePrivateProfileStringW(section, key, text.c_str(), fileName);
}

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                      DWORD size, LPCWSTR fileName) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::optional<Document> document = loadDocument(fileName);
    if (section == nullptr)
        return copyList(document ? document->sectionNames() : std::vector<std::wstring>{}, buffer, size);
    if (key == nullptr) {
        std::optional<std::vector<std::wstring>> keys;
        if (document)
            keys = document->keyNames(section);
        return copyList(keys.value_or(std::vector<std::wstring>{}), buffer, size);
    }
    if (document) {
        if (const auto value = document->value(section, key)) {
            SetLastError(ERROR_SUCCESS);
            return copyValue(unquoted(*value), buffer, size);
        }
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return copyValue(withoutTrailingBlanks(defaultValue ? defaultValue : L""), buffer, size);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    if (section == nullptr || key == nullptr)
        return static_cast<UINT>(defaultValue);
    const std::optional<Document> document = loadDocument(fileName);
    const auto value = document ? document->value(section, key) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return static_cast<UINT>(defaultValue);
    }
    const std::wstring_view text = unquoted(*value);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    UINT number = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        number = number * 10 + static_cast<UINT>(text[i] - L'0');
    SetLastError(ERROR_SUCCESS);
    return negative ? 0u - number : number;
}

BOOL WINAPI GetPrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPVOID data, UINT size, LPCWSTR fileName) {
    if (section == nullptr || key == nullptr || (data == nullptr && size != 0))
        return fail(ERROR_INVALID_PARAMETER);
    const std::optional<Document> document = loadDocument(fileName);
    if (!document)
        return FALSE;
    const auto value = document->value(section, key);
    if (!value)
        return fail(ERROR_FILE_NOT_FOUND);
    if (value->size() != 2 * static_cast<size_t>(size) + 2)
        return fail(ERROR_BAD_LENGTH);
    std::vector<unsigned char> bytes(size + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit((*value)[2 * i]);
        const int low = hexDigit((*value)[2 * i + 1]);
        if (high < 0 || low < 0)
            return fail(ERROR_INVALID_DATA);
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    unsigned checksum = 0;
    for (UINT i = 0; i < size; ++i)
        checksum += bytes[i];
    if ((checksum & 0xFF) != bytes[size])
        return fail(ERROR_INVALID_DATA);
    if (size != 0)
        std::memcpy(data, bytes.data(), size);
    return succeed();
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    if (section == nullptr || buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::optional<Document> document = loadDocument(fileName);
    std::optional<std::vector<std::wstring>> lines;
    if (document)
        lines = document->sectionLines(section);
    return copyList(lines.value_or(std::vector<std::wstring>{}), buffer, size);
}
