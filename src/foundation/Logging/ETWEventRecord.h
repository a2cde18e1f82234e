// The caller record of an ETW event (its first MOF field): packed, little-endian, no padding; a counted text
// is a 16-bit count of UTF-16 units (the length cut to its low 16 bits) followed by that many units.
//   u32 process id, u32 thread id, process name, source file, function, i32 line, module file name,
//   module version, group, u64 length of the UTF-8 message
#pragma once

#include "wincompat/windows.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ETWLogging {

// Bytes built in a 256-byte inline buffer that moves to the heap (growing to at least 1.5 times its size)
// only for long names.
class ETWRecordBuffer {
public:
    static constexpr size_t INLINE_SIZE = 256;

    ETWRecordBuffer() = default;
    ETWRecordBuffer(const ETWRecordBuffer&) = delete;
    ETWRecordBuffer& operator=(const ETWRecordBuffer&) = delete;

    void putUInt32(std::uint32_t value);
    void putInt32(std::int32_t value);
    void putUInt64(std::uint64_t value);
    // A counted text; null counts as empty. wchar_t holds UTF-32 here: the units written are UTF-16.
    void putCountedText(const wchar_t* text);
    void putCountedText(std::wstring_view text);

    const BYTE* data() const { return m_heap.empty() ? m_inline.data() : m_heap.data(); }
    size_t size() const { return m_size; }
    // Where the bytes are: inline until a name needed more room.
    bool onHeap() const { return !m_heap.empty(); }

private:
    BYTE* reserve(size_t more);
    void putBytes(const void* bytes, size_t count);

    std::array<BYTE, INLINE_SIZE> m_inline{};
    std::vector<BYTE> m_heap;
    size_t m_size = 0;
};

struct ETWRecordFields {
    DWORD processId = 0;
    DWORD threadId = 0;
    std::wstring_view processName;
    const wchar_t* file = nullptr;
    const wchar_t* function = nullptr;
    int line = 0;
    std::wstring_view moduleFileName;
    std::wstring_view moduleVersion;
    std::wstring_view group;
    std::uint64_t messageLength = 0;
};

void buildEventRecord(const ETWRecordFields& fields, ETWRecordBuffer& record);

} // namespace ETWLogging
