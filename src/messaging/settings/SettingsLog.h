// The log call of the settings client: the source name "SettingsManagerClient" and the qualified name of
// the calling function.
#pragma once

#include "foundation/Logging/Log.h"

#define SETTINGS_LOG(level, format, ...)                                                                     \
    do {                                                                                                     \
        static constexpr auto settingsLogFunction_ =                                                         \
            ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(                 \
                __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                                  \
        TOVA_LOG_AT((level), L"SettingsManagerClient", settingsLogFunction_.c_str(),                         \
                    (format)__VA_OPT__(, ) __VA_ARGS__);                                                     \
    } while (0)
