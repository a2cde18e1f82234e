// Installing the telemetry server stand-in into the current machine (WINCOMPAT_ROOT), and the handles
// tests and the demo use on it: its record file and its failure switch.
#pragma once

#include "wincompat/windows.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tova::telemetry {

// Where the server is installed and the class it registers.
inline constexpr wchar_t kInstalledServerPath[] =
    L"C:\\Program Files\\Common Files\\Varnex\\Telemetry\\TelemetryServer.dll";
inline constexpr wchar_t kServerClassText[] = L"{E782BE15-9936-4A7F-8DF9-9AB95D229DF1}";

// Copies the built server library to kInstalledServerPath and registers it as the in-process server of
// the class: HKLM\SOFTWARE\Classes\CLSID\{...}\InprocServer32, default value the installed path,
// "ThreadingModel" "Both". Throws std::runtime_error when a step fails.
void registerTelemetryServer(const std::filesystem::path& builtLibrary);
// Removes the class's registration (the installed file stays).
void unregisterTelemetryServer();

// <root>/telemetry/records.jsonl: one JSON object per line, UTF-8, in the order the server received them.
std::filesystem::path telemetryRecordFile();
// The lines of the record file (none when it does not exist).
std::vector<std::string> readTelemetryRecords();

// From now on the server answers every call with result (a negative result records nothing); written to
// HKLM "SOFTWARE\Tova Test\Telemetry" "FailWith" (REG_DWORD). Throws std::runtime_error on failure.
void setTelemetryServerResult(HRESULT result);
// The server records and succeeds again.
void clearTelemetryServerResult();

} // namespace tova::telemetry
