// The extended back-end interface: adds initialisation with an application name and the level-first
// text and argument-list operations. The front end recognises it by a run-time type check.
#pragma once

#include "foundation/Logging/CLoggingIf.h"

namespace ETWLogging {

class CLoggingIf_ex : public CLoggingIf {
public:
    virtual DWORD InitializeEx(const wchar_t* application, const wchar_t* group, HMODULE module,
                               const wchar_t* host, LoggingConfigListenerIf* listener) = 0;
    virtual DWORD LogTextEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                            const wchar_t* text) = 0;
    virtual DWORD LogVEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                         const wchar_t* format, va_list args) = 0;
};

} // namespace ETWLogging
