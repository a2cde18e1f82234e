// The six log levels of the system.
#pragma once

namespace ETWLogging {

constexpr unsigned LOG_LEVEL_NORMAL = 1;        // progress and traces
constexpr unsigned LOG_LEVEL_WARNING = 2;       // a failure that the operation survives
constexpr unsigned LOG_LEVEL_INFORMATION = 3;   // information; also the default threshold
constexpr unsigned LOG_LEVEL_ERROR = 4;         // a failure
constexpr unsigned LOG_LEVEL_CRITICAL = 5;      // a critical failure
constexpr unsigned LOG_LEVEL_INFORMATION_2 = 6; // second information level

} // namespace ETWLogging
