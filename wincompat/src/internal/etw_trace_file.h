// The trace file format: a 16-byte file header ("WCETRACE", version 1, reserved), then one record per event:
//   u32 record size (this field included), u32 field count n, GUID provider (16 bytes),
//   EVENT_TRACE_HEADER (48 bytes), n x { u32 length, u32 data type, length bytes }.
// Little-endian, no padding.
#pragma once

#include "wincompat/testing_etw.h"

#include <filesystem>
#include <string>

namespace wincompat::etw {

constexpr std::size_t kTraceFileHeaderSize = 16;

std::string traceFileHeader();
std::string encodeTraceRecord(const wincompat::testing::TraceFileEvent& event);

// Appends one encoded record; the file and its header are made when missing. Safe between processes and
// threads. 0 or a Win32 code.
ULONG appendTraceRecord(const std::filesystem::path& file, const std::string& record);
// Makes the file with its header when it does not exist.
ULONG createTraceFile(const std::filesystem::path& file);

} // namespace wincompat::etw
