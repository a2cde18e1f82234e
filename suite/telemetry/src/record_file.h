// The server's records: one JSON object per line, UTF-8, in <root>/telemetry/records.jsonl.
#pragma once

#include <filesystem>
#include <string_view>

namespace tova::telemetry {

std::filesystem::path recordFile();
// Appends the text and a line feed as one locked write, so that lines of several processes and threads
// never mix. False when the file cannot be written.
bool appendRecord(std::wstring_view record);

} // namespace tova::telemetry
