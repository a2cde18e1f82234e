#include "foundation/Logging/CLoggingIf.h"

#include "foundation/Logging/LogLevels.h"

namespace ETWLogging {

CLoggingIf::~CLoggingIf() = default;

DWORD CLoggingIf::logFixedLevel(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                                const wchar_t* format, va_list args) {
    wchar_t text[FIXED_LEVEL_BUFFER_SIZE];
    text[0] = L'\0';
    if (format != nullptr)
        _vsnwprintf_s(text, FIXED_LEVEL_BUFFER_SIZE, _TRUNCATE, format, args);
    return LogText(file, function, line, level, text);
}

#define TOVA_FIXED_LEVEL_OPERATION(name, level)                                                              \
    DWORD CLoggingIf::name(const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,    \
                           ...) {                                                                            \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        DWORD result = logFixedLevel(level, file, function, line, format, args);                             \
        va_end(args);                                                                                        \
        return result;                                                                                       \
    }

TOVA_FIXED_LEVEL_OPERATION(LogNormal, LOG_LEVEL_NORMAL)
TOVA_FIXED_LEVEL_OPERATION(LogError, LOG_LEVEL_ERROR)
TOVA_FIXED_LEVEL_OPERATION(LogWarning, LOG_LEVEL_WARNING)
TOVA_FIXED_LEVEL_OPERATION(LogCritical, LOG_LEVEL_CRITICAL)
TOVA_FIXED_LEVEL_OPERATION(LogInformation, LOG_LEVEL_INFORMATION)

#undef TOVA_FIXED_LEVEL_OPERATION

} // namespace ETWLogging
