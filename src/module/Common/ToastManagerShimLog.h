// The log call of the toast manager shim: the source name "ToastManagerShim" and the qualified name of the
// calling function.
#pragma once

#include "foundation/Logging/Log.h"

#define SHIM_LOG(level, format, ...)                                                                         \
    do {                                                                                                     \
        static constexpr auto shimLogFunction_ =                                                             \
            ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(                 \
                __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                                  \
        TOVA_LOG_AT((level), L"ToastManagerShim", shimLogFunction_.c_str(),                                  \
                    (format)__VA_OPT__(, ) __VA_ARGS__);                                                     \
    } while (0)
