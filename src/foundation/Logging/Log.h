// The log-call convention of the system. Every log statement is one guarded call:
//
//     TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Cannot open %ls(%lu). Returning", name, code);
//
// which logs only when the level passes the process-wide logger's threshold, with the bare source file
// name, the fully qualified function name (e.g. L"Ostrel::TovaModuleImpl::processJobs"), the line and a
// wide Windows printf format ("%s"/"%ls" wide text, "%hs" narrow text, "%lu", "%ld", "%lld").
// TOVA_LOG_AS does the same with a source name given by the caller in place of the file name:
//
//     TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR, L"unable to parse message data. Returning");
//
// TOVA_LOG_AT takes both the source name and the function name from the caller.
#pragma once

#include "foundation/Logging/FunctionName.h"
#include "foundation/Logging/LogLevels.h"
#include "foundation/Logging/LogManager.h"

#include "wincompat/windows.h"

#include <type_traits>

namespace ETWLogging {

// True when the logger exists, has a back end, and the back end lets the level through.
bool isLevelEnabled(unsigned level);

namespace detail {
// Hands a variable argument list to LogManager::log.
DWORD logFormatted(LogManager& manager, unsigned level, const wchar_t* file, const wchar_t* function,
                   int line, const wchar_t* format, ...);
} // namespace detail

// Logs through the process-wide logger (none: 0). The arguments are passed on by value to the format.
template <typename... Args>
DWORD log(unsigned level, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
          const Args&... args) {
    static_assert((std::is_scalar_v<std::decay_t<Args>> && ...),
                  "log arguments must be numbers or pointers (use .c_str() for strings)");
    LogManager* manager = LogManager::getInstance();
    if (manager == nullptr)
        return 0;
    return detail::logFormatted(*manager, level, file, function, line, format, args...);
}

} // namespace ETWLogging

#define TOVA_LOG_WIDEN_(text) L"" text

#define TOVA_LOG_AT(level, file, function, format, ...)                                                      \
    do {                                                                                                     \
        if (::ETWLogging::isLevelEnabled(level))                                                             \
            ::ETWLogging::log((level), (file), (function), __LINE__, (format)__VA_OPT__(, ) __VA_ARGS__);    \
    } while (0)

#define TOVA_LOG_AS(source, level, format, ...)                                                              \
    do {                                                                                                     \
        if (::ETWLogging::isLevelEnabled(level)) {                                                           \
            static constexpr auto tovaLogFunction_ =                                                         \
                ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(             \
                    __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                              \
            ::ETWLogging::log((level), (source), tovaLogFunction_.c_str(), __LINE__,                         \
                              (format)__VA_OPT__(, ) __VA_ARGS__);                                           \
        }                                                                                                    \
    } while (0)

#define TOVA_LOG(level, format, ...)                                                                         \
    TOVA_LOG_AS(TOVA_LOG_WIDEN_(__FILE_NAME__), level, format __VA_OPT__(, ) __VA_ARGS__)
