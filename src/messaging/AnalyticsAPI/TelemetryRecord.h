// A telemetry record: named text values. Setting a name that exists replaces its value; a name is never
// empty. The order of entries is the map's own and means nothing.
#pragma once

#include <string>
#include <unordered_map>

namespace Ostrel {

using TelemetryRecord = std::unordered_map<std::wstring, std::wstring>;

} // namespace Ostrel
