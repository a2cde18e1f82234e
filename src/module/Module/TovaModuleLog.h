// The log call of the module object: the source name "TovaModuleImpl" and the qualified name of the
// calling function.
#pragma once

#include "foundation/Logging/Log.h"

#define TOVA_MODULE_LOG(level, format, ...)                                                                  \
    do {                                                                                                     \
        static constexpr auto moduleLogFunction_ =                                                           \
            ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(                 \
                __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                                  \
        TOVA_LOG_AT((level), L"TovaModuleImpl", moduleLogFunction_.c_str(),                                  \
                    (format)__VA_OPT__(, ) __VA_ARGS__);                                                     \
    } while (0)
