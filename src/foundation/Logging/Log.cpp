#include "foundation/Logging/Log.h"

namespace ETWLogging {

bool isLevelEnabled(unsigned level) {
    LogManager* manager = LogManager::getInstance();
    return manager != nullptr && manager->isLevelEnabled(level);
}

namespace detail {

DWORD logFormatted(LogManager& manager, unsigned level, const wchar_t* file, const wchar_t* function,
                   int line, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    DWORD result = manager.log(level, file, function, line, format, args);
    va_end(args);
    return result;
}

} // namespace detail
} // namespace ETWLogging
