#include "foundation/Logging/ETWEventRecord.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the record is written in the host's byte order");

namespace ETWLogging {
namespace {

// The UTF-16 units of one character (1 or 2).
size_t utf16Units(wchar_t c) {
    return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
}

size_t utf16Length(std::wstring_view text) {
    size_t units = 0;
    for (wchar_t c : text)
        units += utf16Units(c);
    return units;
}

} // namespace

BYTE* ETWRecordBuffer::reserve(size_t more) {
    const size_t capacity = m_heap.empty() ? INLINE_SIZE : m_heap.size();
    if (m_size + more > capacity) {
        size_t grown = std::max(m_size + more, capacity + capacity / 2);
        std::vector<BYTE> bigger(grown);
        std::memcpy(bigger.data(), data(), m_size);
        m_heap.swap(bigger);
    }
    return (m_heap.empty() ? m_inline.data() : m_heap.data()) + m_size;
}

void ETWRecordBuffer::putBytes(const void* bytes, size_t count) {
    BYTE* at = reserve(count);
    std::memcpy(at, bytes, count);
    m_size += count;
}

void ETWRecordBuffer::putUInt32(std::uint32_t value) {
    putBytes(&value, sizeof value);
}

void ETWRecordBuffer::putInt32(std::int32_t value) {
    putBytes(&value, sizeof value);
}

void ETWRecordBuffer::putUInt64(std::uint64_t value) {
    putBytes(&value, sizeof value);
}

void ETWRecordBuffer::putCountedText(const wchar_t* text) {
    putCountedText(text == nullptr ? std::wstring_view() : std::wstring_view(text));
}

void ETWRecordBuffer::putCountedText(std::wstring_view text) {
    const std::uint16_t count = static_cast<std::uint16_t>(utf16Length(text));
    putBytes(&count, sizeof count);
    BYTE* at = reserve(count * sizeof(char16_t));
    size_t written = 0;
    for (wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        char16_t units[2];
        size_t n = 1;
        if (code > 0xFFFF) {
            units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            n = 2;
        } else {
            units[0] = static_cast<char16_t>(code);
        }
        for (size_t i = 0; i < n && written < count; ++i, ++written)
            std::memcpy(at + written * sizeof(char16_t), &units[i], sizeof(char16_t));
        if (written == count)
            break;
    }
    m_size += count * sizeof(char16_t);
}

void buildEventRecord(const ETWRecordFields& fields, ETWRecordBuffer& record) {
    record.putUInt32(fields.processId);
    record.putUInt32(fields.threadId);
    record.putCountedText(fields.processName);
    record.putCountedText(fields.file);
    record.putCountedText(fields.function);
    record.putInt32(fields.line);
    record.putCountedText(fields.moduleFileName);
    record.putCountedText(fields.moduleVersion);
    record.putCountedText(fields.group);
    record.putUInt64(fields.messageLength);
}

} // namespace ETWLogging
