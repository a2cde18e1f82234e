// The typed query and set forms. Each reaches the registry through the virtual QueryValue and SetValue.
#include "foundation/config/CRegKeyImpl.h"

#include <cwchar>
#include <limits>
#include <new>
#include <vector>

namespace Tembra::internal {
namespace {

constexpr int kGuidBufferChars = 64;

bool isStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

LONG CRegKeyImpl::QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes) {
    return RegQueryValueExW(m_key, name, nullptr, type, static_cast<LPBYTE>(data), bytes);
}

LONG CRegKeyImpl::SetValue(LPCWSTR name, DWORD type, const void* data, ULONG bytes) {
    if (data == nullptr || bytes == 0)
        return ERROR_INVALID_PARAMETER;
    return RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), bytes);
}

LONG CRegKeyImpl::SetGUIDValue(LPCWSTR name, REFGUID value) {
    WCHAR text[kGuidBufferChars];
    if (StringFromGUID2(value, text, kGuidBufferChars) == 0)
        return ERROR_INVALID_PARAMETER;
    return SetStringValue(name, text, REG_SZ);
}

LONG CRegKeyImpl::SetBinaryValue(LPCWSTR name, const void* data, ULONG bytes) {
    return SetValue(name, REG_BINARY, data, bytes);
}

LONG CRegKeyImpl::SetDWORDValue(LPCWSTR name, DWORD value) {
    return SetValue(name, REG_DWORD, &value, sizeof value);
}

LONG CRegKeyImpl::SetQWORDValue(LPCWSTR name, ULONGLONG value) {
    return SetValue(name, REG_QWORD, &value, sizeof value);
}

LONG CRegKeyImpl::SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type) {
    if (value == nullptr)
        return ERROR_INVALID_DATA;
    return SetValue(name, type, value, static_cast<ULONG>((std::wcslen(value) + 1) * sizeof(WCHAR)));
}

LONG CRegKeyImpl::SetMultiStringValue(LPCWSTR name, LPCWSTR value) {
    if (value == nullptr)
        return ERROR_INVALID_DATA;
    // Every text with its terminator, then the final empty text.
    std::size_t chars = 0;
    for (LPCWSTR text = value; *text != L'\0'; text += std::wcslen(text) + 1)
        chars += std::wcslen(text) + 1;
    chars += 1;
    return SetValue(name, REG_MULTI_SZ, value, static_cast<ULONG>(chars * sizeof(WCHAR)));
}

LONG CRegKeyImpl::QueryGUIDValue(LPCWSTR name, GUID& value) {
    value = GUID{};
    WCHAR text[kGuidBufferChars];
    ULONG chars = kGuidBufferChars;
    const LONG result = QueryStringValue(name, text, &chars);
    if (result != ERROR_SUCCESS)
        return result;
    if (text[0] != L'{')
        return ERROR_INVALID_DATA;
    GUID parsed{};
    if (FAILED(CLSIDFromString(text, &parsed)))
        return ERROR_INVALID_DATA;
    value = parsed;
    return ERROR_SUCCESS;
}

LONG CRegKeyImpl::QueryBinaryValue(LPCWSTR name, void* data, ULONG* bytes) {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    DWORD type = REG_NONE;
    const LONG result = QueryValue(name, &type, data, bytes);
    if (result != ERROR_SUCCESS)
        return result;
    return type == REG_BINARY ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

LONG CRegKeyImpl::QueryDWORDValue(LPCWSTR name, DWORD& value) {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    DWORD type = REG_NONE;
    DWORD read = 0;
    ULONG bytes = sizeof read;
    const LONG result = QueryValue(name, &type, &read, &bytes);
    // A longer value of another type (a text, say) is the wrong type rather than too large.
    if (result == ERROR_MORE_DATA && type != REG_DWORD)
        return ERROR_INVALID_DATA;
    if (result != ERROR_SUCCESS)
        return result;
    if (type != REG_DWORD)
        return ERROR_INVALID_DATA;
    value = read;
    return ERROR_SUCCESS;
}

LONG CRegKeyImpl::QueryQWORDValue(LPCWSTR name, ULONGLONG& value) {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    DWORD type = REG_NONE;
    ULONGLONG read = 0;
    ULONG bytes = sizeof read;
    const LONG result = QueryValue(name, &type, &read, &bytes);
    if (result == ERROR_MORE_DATA && type != REG_QWORD)
        return ERROR_INVALID_DATA;
    if (result != ERROR_SUCCESS)
        return result;
    if (type != REG_QWORD)
        return ERROR_INVALID_DATA;
    value = read;
    return ERROR_SUCCESS;
}

LONG CRegKeyImpl::QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) {
    if (m_key == nullptr || chars == nullptr)
        return ERROR_INVALID_PARAMETER;
    const ULONG capacity = *chars;
    ULONG bytes = capacity * static_cast<ULONG>(sizeof(WCHAR));
    *chars = 0;
    DWORD type = REG_NONE;
    const LONG result = QueryValue(name, &type, value, &bytes);
    if (result != ERROR_SUCCESS)
        return result;
    if (!isStringType(type))
        return ERROR_INVALID_DATA;
    if (value != nullptr) {
        if (bytes == 0) {
            // An empty value reads as the empty text, where the buffer has room for its terminator.
            if (capacity > 0)
                value[0] = L'\0';
        } else if (bytes % sizeof(WCHAR) != 0 || value[bytes / sizeof(WCHAR) - 1] != L'\0') {
            return ERROR_INVALID_DATA;
        }
    }
    *chars = bytes / static_cast<ULONG>(sizeof(WCHAR));
    return ERROR_SUCCESS;
}

LONG CRegKeyImpl::QueryStringValueToString(LPCWSTR name, std::wstring& value) {
    ULONG chars = 0;
    LONG result = QueryStringValue(name, nullptr, &chars);
    if (result != ERROR_SUCCESS)
        return result;
    if (chars >= std::numeric_limits<ULONG>::max() / sizeof(WCHAR))
        return ERROR_OUTOFMEMORY;
    try {
        // One character more than the value needs, zeroed, so that even an empty value leaves a terminated
        // text behind.
        std::vector<WCHAR> buffer(static_cast<std::size_t>(chars) + 1, L'\0');
        ULONG read = chars;
        result = QueryStringValue(name, buffer.data(), &read);
        if (result != ERROR_SUCCESS)
            return result;
        value.assign(buffer.data());
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
    return ERROR_SUCCESS;
}

LONG CRegKeyImpl::QueryMultiStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) {
    if (chars == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (value != nullptr && *chars < 2)
        return ERROR_INSUFFICIENT_BUFFER;
    ULONG bytes = *chars * static_cast<ULONG>(sizeof(WCHAR));
    *chars = 0;
    DWORD type = REG_NONE;
    const LONG result = QueryValue(name, &type, value, &bytes);
    if (result != ERROR_SUCCESS)
        return result;
    if (type != REG_MULTI_SZ)
        return ERROR_INVALID_DATA;
    if (value != nullptr) {
        const ULONG count = bytes / static_cast<ULONG>(sizeof(WCHAR));
        if (bytes % sizeof(WCHAR) != 0 || count < 1 || value[count - 1] != L'\0' ||
            (count > 1 && value[count - 2] != L'\0'))
            return ERROR_INVALID_DATA;
    }
    *chars = bytes / static_cast<ULONG>(sizeof(WCHAR));
    return ERROR_SUCCESS;
}

} // namespace Tembra::internal
