// The severity threshold shared by the back ends: a call passes when its level is at least the threshold.
#pragma once

#include "foundation/Logging/LogLevels.h"

namespace ETWLogging {

constexpr unsigned DEFAULT_SEVERITY = LOG_LEVEL_INFORMATION;

// The threshold that SetSeverity stores: 0 becomes 1, anything above 6 becomes 6.
constexpr unsigned clampSeverity(unsigned level) {
    if (level < LOG_LEVEL_NORMAL)
        return LOG_LEVEL_NORMAL;
    if (level > LOG_LEVEL_INFORMATION_2)
        return LOG_LEVEL_INFORMATION_2;
    return level;
}

} // namespace ETWLogging
