// The process-wide logging identity, set by each program before its first log call and read once when the
// logger is created.
#pragma once

#include "wincompat/windows.h"

#include <optional>
#include <string>

namespace ETWLogging {

struct LoggingIdentity {
    // Null or empty: the default application.
    std::optional<std::wstring> application;
    std::optional<std::wstring> group = std::wstring(L"_no_group");
    // Whose file name names the logs.
    HMODULE module = nullptr;
    std::optional<std::wstring> host = std::wstring(L"_no_host");
    // 1 forces the file back end.
    int override = 0;
};

// Stores the identity; a null module stores the module that holds the logging code. Null texts are kept as
// "not given". Changes nothing for a logger that already exists.
void setLoggingParameters(const wchar_t* application, const wchar_t* group, HMODULE module,
                          const wchar_t* host, int override);

// The stored identity (the defaults until setLoggingParameters ran; the module then is the own module).
LoggingIdentity loggingIdentity();

// The pointer form of an optional text: null when it is not given.
inline const wchar_t* textOrNull(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

} // namespace ETWLogging
