// The log call of the image loader: the source name "ImageLoader" and the qualified name of the calling
// function.
#pragma once

#include "foundation/Logging/Log.h"

#define IMAGE_LOADER_LOG(level, format, ...)                                                                 \
    do {                                                                                                     \
        static constexpr auto imageLoaderLogFunction_ =                                                      \
            ::ETWLogging::detail::makeFunctionName<::ETWLogging::detail::functionNameLength(                 \
                __PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);                                                  \
        TOVA_LOG_AT((level), L"ImageLoader", imageLoaderLogFunction_.c_str(),                                \
                    (format)__VA_OPT__(, ) __VA_ARGS__);                                                     \
    } while (0)
