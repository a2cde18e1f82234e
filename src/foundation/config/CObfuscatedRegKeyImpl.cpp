// Reading and writing scrambled values: the payload forms of texts, the raw record under the ANSI name.
#include "foundation/config/CObfuscatedRegKeyImpl.h"

#include "foundation/config/Utf16Bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <string>

namespace Tembra {
namespace {

constexpr DWORD kHeaderSize = sizeof(ObfuscatedValueHeader);
constexpr DWORD kFirstReadSize = 256;
// Payloads up to this size are unscrambled on the stack.
constexpr std::size_t kStackPayloadSize = 1008;

LONG lastError() {
    return static_cast<LONG>(GetLastError());
}

// The name in the thread's ANSI code page; null stays null (the default value).
LONG ansiName(LPCWSTR name, std::optional<std::string>& ansi) {
    if (name == nullptr)
        return ERROR_SUCCESS;
    const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return lastError();
    std::string text(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, name, -1, text.data(), bytes, nullptr, nullptr) <= 0)
        return lastError();
    text.resize(static_cast<std::size_t>(bytes) - 1);
    ansi = std::move(text);
    return ERROR_SUCCESS;
}

LPCSTR nameOrNull(const std::optional<std::string>& ansi) {
    return ansi ? ansi->c_str() : nullptr;
}

// text (terminator included) as UTF-8 with its zero byte, appended to payload.
LONG appendUtf8(LPCWSTR text, std::string& payload) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return lastError();
    const std::size_t start = payload.size();
    payload.resize(start + static_cast<std::size_t>(bytes));
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, payload.data() + start, bytes, nullptr, nullptr) <= 0)
        return lastError();
    return ERROR_SUCCESS;
}

// bytes of UTF-8 as WCHAR text, appended to out.
LONG appendWide(const BYTE* utf8, std::size_t bytes, std::wstring& out) {
    if (bytes == 0)
        return ERROR_SUCCESS;
    const auto source = reinterpret_cast<LPCSTR>(utf8);
    const int chars = MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(bytes), nullptr, 0);
    if (chars <= 0)
        return lastError();
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(chars));
    if (MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(bytes), out.data() + start, chars) <= 0)
        return lastError();
    return ERROR_SUCCESS;
}

// The length of the zero-terminated text at the start of bytes, its zero byte included; all of them when
// no zero byte comes.
std::size_t terminatedLength(const BYTE* bytes, std::size_t length) {
    const BYTE* zero = std::find(bytes, bytes + length, BYTE{0});
    return zero == bytes + length ? length : static_cast<std::size_t>(zero - bytes) + 1;
}

// The caller's copy of a decoded value, with the size rules of a registry query.
LONG deliver(const void* decoded, std::size_t decodedBytes, void* data, ULONG* bytes) {
    const auto needed = static_cast<ULONG>(decodedBytes);
    if (data != nullptr && *bytes < needed) {
        *bytes = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr)
        std::memcpy(data, decoded, decodedBytes);
    *bytes = needed;
    return ERROR_SUCCESS;
}

} // namespace

LONG CObfuscatedRegKeyImpl::ReadRecord(LPCWSTR name, std::vector<BYTE>& record) {
    std::optional<std::string> ansi;
    if (LONG result = ansiName(name, ansi); result != ERROR_SUCCESS)
        return result;
    DWORD type = REG_NONE;
    DWORD size = kFirstReadSize;
    try {
        record.assign(kFirstReadSize, 0);
        LONG result = RegQueryValueExA(GetHandle(), nameOrNull(ansi), nullptr, &type, record.data(), &size);
        if (result == ERROR_MORE_DATA) {
            record.assign(size, 0);
            result = RegQueryValueExA(GetHandle(), nameOrNull(ansi), nullptr, &type, record.data(), &size);
        }
        if (result != ERROR_SUCCESS)
            return result;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
    if (type != REG_BINARY)
        return ERROR_INVALID_DATA;
    record.resize(std::min<std::size_t>(size, record.size()));
    return ERROR_SUCCESS;
}

LONG CObfuscatedRegKeyImpl::QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes) {
    if (type == nullptr && bytes == nullptr)
        return ERROR_INVALID_PARAMETER;

    try {
        // First pass: the stored type and the payload length.
        std::vector<BYTE> record;
        LONG result = ReadRecord(name, record);
        if (result != ERROR_SUCCESS)
            return result;
        DWORD storedType = REG_NONE;
        DWORD payloadLength = 0;
        result = decodeValue(record.data(), static_cast<DWORD>(record.size()), &storedType, nullptr,
                             &payloadLength);
        if (result == ERROR_SUCCESS && type != nullptr)
            *type = storedType;
        if (result != ERROR_SUCCESS || bytes == nullptr)
            return result;

        // Second pass: the payload itself.
        std::array<BYTE, kStackPayloadSize> stackPayload{};
        std::vector<BYTE> heapPayload;
        BYTE* payload = stackPayload.data();
        if (payloadLength > kStackPayloadSize) {
            heapPayload.assign(payloadLength, 0);
            payload = heapPayload.data();
        }
        result = ReadRecord(name, record);
        if (result != ERROR_SUCCESS)
            return result;
        result = decodeValue(record.data(), static_cast<DWORD>(record.size()), &storedType, payload,
                             &payloadLength);
        if (result != ERROR_SUCCESS)
            return result;

        switch (storedType) {
        case REG_SZ: {
            std::wstring text;
            if (result = appendWide(payload, terminatedLength(payload, payloadLength), text);
                result != ERROR_SUCCESS)
                return result;
            return deliver(text.data(), text.size() * sizeof(WCHAR), data, bytes);
        }
        case REG_MULTI_SZ: {
            std::wstring texts;
            for (std::size_t at = 0; at < payloadLength && payload[at] != 0;) {
                const std::size_t length = terminatedLength(payload + at, payloadLength - at);
                if (result = appendWide(payload + at, length, texts); result != ERROR_SUCCESS)
                    return result;
                if (payload[at + length - 1] != 0)
                    texts.push_back(L'\0');
                at += length;
            }
            texts.push_back(L'\0');
            const std::size_t needed = texts.size() * sizeof(WCHAR);
            if (data != nullptr && *bytes < needed) {
                std::memset(data, 0, *bytes);
                *bytes = static_cast<ULONG>(needed);
                return ERROR_MORE_DATA;
            }
            return deliver(texts.data(), needed, data, bytes);
        }
        case REG_EXPAND_SZ: {
            // Kept as UTF-16 in the record, as the registry keeps it.
            const std::string wide = internal::Utf16ToWideBytes(payload, payloadLength);
            return deliver(wide.data(), wide.size(), data, bytes);
        }
        default:
            return deliver(payload, payloadLength, data, bytes);
        }
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LONG CObfuscatedRegKeyImpl::SetValue(LPCWSTR name, DWORD type, const void* data, ULONG bytes) {
    if (data == nullptr || bytes == 0)
        return ERROR_INVALID_PARAMETER;

    try {
        std::string payload;
        LONG result = ERROR_SUCCESS;
        switch (type) {
        case REG_SZ:
            result = appendUtf8(static_cast<LPCWSTR>(data), payload);
            break;
        case REG_MULTI_SZ:
            payload.reserve(bytes);
            for (auto text = static_cast<LPCWSTR>(data); *text != L'\0' && result == ERROR_SUCCESS;
                 text += std::wcslen(text) + 1)
                result = appendUtf8(text, payload);
            payload.push_back('\0');
            break;
        case REG_EXPAND_SZ:
            // Kept as UTF-16 in the record, as the registry keeps it.
            payload = internal::WideBytesToUtf16(static_cast<const BYTE*>(data), bytes);
            break;
        default:
            payload.assign(static_cast<const char*>(data), bytes);
            break;
        }
        if (result != ERROR_SUCCESS)
            return result;

        std::optional<std::string> ansi;
        if (result = ansiName(name, ansi); result != ERROR_SUCCESS)
            return result;

        const std::size_t recordSize = payload.size() + kHeaderSize;
        std::vector<BYTE> record;
        try {
            record.assign(recordSize, 0);
        } catch (const std::bad_alloc&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        result =
            encodeValue(reinterpret_cast<const BYTE*>(payload.data()), static_cast<DWORD>(payload.size()),
                        type, record.data(), static_cast<DWORD>(recordSize));
        if (result != ERROR_SUCCESS)
            return result;
        return RegSetValueExA(GetHandle(), nameOrNull(ansi), 0, REG_BINARY, record.data(),
                              static_cast<DWORD>(recordSize));
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

} // namespace Tembra
