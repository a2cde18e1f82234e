// The log call of the alert actor: the source name "AlertActor" and the qualified name of the calling
// function.
#pragma once

#include "foundation/Logging/Log.h"

#define ACTOR_LOG(level, format, ...)                                                                        \
    do {                                                                                                     \
        static constexpr auto actorLogFunction_ =                                                            \
            ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(                 \
                __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                                  \
        TOVA_LOG_AT((level), L"AlertActor", actorLogFunction_.c_str(), (format)__VA_OPT__(, ) __VA_ARGS__);  \
    } while (0)
