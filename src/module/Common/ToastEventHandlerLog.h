// The log call of the toast event handler: the source name "ToastEventHandler" and the qualified name of
// the calling function.
#pragma once

#include "foundation/Logging/Log.h"

#define EVENT_HANDLER_LOG(level, format, ...)                                                                \
    do {                                                                                                     \
        static constexpr auto eventHandlerLogFunction_ =                                                     \
            ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(                 \
                __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                                  \
        TOVA_LOG_AT((level), L"ToastEventHandler", eventHandlerLogFunction_.c_str(),                         \
                    (format)__VA_OPT__(, ) __VA_ARGS__);                                                     \
    } while (0)
