// The switch that makes the server fail: HKLM "SOFTWARE\Tova Test\Telemetry", value "FailWith" (REG_DWORD),
// read on every call.
#pragma once

#include "wincompat/windows.h"

#include <optional>

namespace tova::telemetry {

inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Tova Test\\Telemetry";
inline constexpr wchar_t kFailWithValue[] = L"FailWith";

// The HRESULT the server is told to answer, if any.
std::optional<HRESULT> configuredResult();

} // namespace tova::telemetry
