// The requests and replies between a local server's proxies and its stubs (docs/wincompat/com.md). One
// ZeroMQ message each, little-endian, no padding:
//
//   request   u8 operation, then its fields        reply   i32 HRESULT, then the operation's results
//   CreateInstance  GUID clsid, GUID iid                   u64 object, u8 has INotificationActivationCallback
//   Release         u64 object                             -
//   Activate        u64 object, text appUserModelId,       -
//                   text invokedArgs, u32 count,
//                   count x (text Key, text Value)
//
// A text is u8 present (0 for a null pointer), then, when present, u32 byte count and UTF-8 bytes.
#pragma once

#include "internal/text.h"

#include "wincompat/types.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace wincompat::com {

enum class Operation : std::uint8_t { CreateInstance = 1, Release = 2, Activate = 3 };

class WireWriter {
public:
    WireWriter& u8(std::uint8_t value) { return raw(&value, 1); }
    WireWriter& u32(std::uint32_t value) { return raw(&value, 4); }
    WireWriter& i32(std::int32_t value) { return raw(&value, 4); }
    WireWriter& u64(std::uint64_t value) { return raw(&value, 8); }
    WireWriter& guid(const GUID& value) {
        u32(value.Data1);
        raw(&value.Data2, 2);
        raw(&value.Data3, 2);
        return raw(value.Data4, 8);
    }
    WireWriter& text(const wchar_t* value) {
        if (value == nullptr)
            return u8(0);
        std::string utf8 = toUtf8(value);
        u8(1).u32(static_cast<std::uint32_t>(utf8.size()));
        m_bytes += utf8;
        return *this;
    }
    const std::string& bytes() const { return m_bytes; }

private:
    WireWriter& raw(const void* data, std::size_t size) {
        m_bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string m_bytes;
};

// Reads fields in order; a read past the end fails and every later read fails too.
class WireReader {
public:
    explicit WireReader(std::string_view bytes) : m_bytes(bytes) {}
    bool u8(std::uint8_t& value) { return raw(&value, 1); }
    bool u32(std::uint32_t& value) { return raw(&value, 4); }
    bool i32(std::int32_t& value) { return raw(&value, 4); }
    bool u64(std::uint64_t& value) { return raw(&value, 8); }
    bool guid(GUID& value) {
        return u32(value.Data1) && raw(&value.Data2, 2) && raw(&value.Data3, 2) && raw(value.Data4, 8);
    }
    // Nothing for a null text.
    bool text(std::optional<std::wstring>& value) {
        std::uint8_t present = 0;
        if (!u8(present))
            return false;
        if (present == 0) {
            value.reset();
            return true;
        }
        std::uint32_t size = 0;
        if (!u32(size) || size > m_bytes.size()) {
            m_failed = true;
            return false;
        }
        value = fromUtf8(m_bytes.substr(0, size));
        m_bytes.remove_prefix(size);
        return true;
    }
    bool atEnd() const { return !m_failed && m_bytes.empty(); }
    bool failed() const { return m_failed; }

private:
    bool raw(void* out, std::size_t size) {
        if (m_failed || size > m_bytes.size()) {
            m_failed = true;
            return false;
        }
        std::memcpy(out, m_bytes.data(), size);
        m_bytes.remove_prefix(size);
        return true;
    }
    std::string_view m_bytes;
    bool m_failed = false;
};

} // namespace wincompat::com
