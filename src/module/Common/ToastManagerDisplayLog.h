// The log call of the notifier's share of the toast manager: the source name "ToastManager" and the
// qualified name of the calling function.
#pragma once

#include "foundation/Logging/Log.h"

#define DISPLAY_LOG(level, format, ...)                                                                      \
    do {                                                                                                     \
        static constexpr auto displayLogFunction_ =                                                          \
            ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(                 \
                __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                                  \
        TOVA_LOG_AT((level), L"ToastManager", displayLogFunction_.c_str(),                                   \
                    (format)__VA_OPT__(, ) __VA_ARGS__);                                                     \
    } while (0)
