#include "foundation/Logging/ETWEventRecord.h"

#include "wincompat/utf16.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the record is written in the host's byte order");

namespace ETWLogging {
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
    const std::uint16_t count = static_cast<std::uint16_t>(wincompat::utf16Length(text));
    putBytes(&count, sizeof count);
    BYTE* at = reserve(count * sizeof(char16_t));
    size_t written = 0;
    for (wchar_t c : text) {
        const wincompat::Utf16Units encoded = wincompat::utf16Units(c);
        for (size_t i = 0; i < encoded.count && written < count; ++i, ++written)
            std::memcpy(at + written * sizeof(char16_t), &encoded.units[i], sizeof(char16_t));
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
