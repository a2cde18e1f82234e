// Reads the caller record of an ETW event back (the layout the back end writes).
#pragma once

#include "wincompat/windows.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tova::test {

struct DecodedRecord {
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    std::u16string processName, file, function;
    std::int32_t line = 0;
    std::u16string moduleFileName, moduleVersion, group;
    std::uint64_t messageLength = 0;
};

class RecordReader {
public:
    explicit RecordReader(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}

    template <class T>
    bool read(T& value) {
        if (m_at + sizeof value > m_bytes.size())
            return false;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool readText(std::u16string& text) {
        std::uint16_t count = 0;
        if (!read(count) || m_at + count * 2u > m_bytes.size())
            return false;
        text.resize(count);
        std::memcpy(text.data(), m_bytes.data() + m_at, count * 2u);
        m_at += count * 2u;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    const std::vector<BYTE>& m_bytes;
    size_t m_at = 0;
};

// True when the bytes hold exactly one record.
inline bool decodeRecord(const std::vector<BYTE>& bytes, DecodedRecord& record) {
    RecordReader reader(bytes);
    return reader.read(record.processId) && reader.read(record.threadId) &&
           reader.readText(record.processName) && reader.readText(record.file) &&
           reader.readText(record.function) && reader.read(record.line) &&
           reader.readText(record.moduleFileName) && reader.readText(record.moduleVersion) &&
           reader.readText(record.group) && reader.read(record.messageLength) && reader.atEnd();
}

// A wide text as UTF-16 (wchar_t holds UTF-32 here).
inline std::u16string utf16(const std::wstring& text) {
    std::u16string out;
    for (wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code > 0xFFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

} // namespace tova::test
