// The back-end interface that both logging back ends implement. The order of the virtual operations is
// part of the interface.
#pragma once

#include "wincompat/windows.h"

#include <cstdarg>
#include <string>

namespace ETWLogging {

class LoggingConfigListenerIf;

// Size in characters of the buffer of the fixed-level operations (the text is cut to 4159 characters).
constexpr size_t FIXED_LEVEL_BUFFER_SIZE = 4160;

class CLoggingIf {
public:
    virtual ~CLoggingIf();
    virtual DWORD Initialize(const wchar_t* group, HMODULE module, const wchar_t* host,
                             LoggingConfigListenerIf* listener) = 0;
    // Called before every log call.
    virtual DWORD EnsureStarted() = 0;
    virtual void GetComponentName(std::wstring& name) = 0;
    virtual void GetGroupName(std::wstring& name) = 0;
    virtual DWORD Uninitialize() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    virtual void Log(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                     const wchar_t* format, ...) = 0;
    // Note the order: file, function, line, then level.
    virtual DWORD LogText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                          const wchar_t* text) = 0;
    virtual bool IsLevelEnabled(unsigned level) = 0;
    virtual void SetMaxEntries(DWORD count) = 0;
    virtual DWORD GetMaxEntries() = 0;
    virtual void SetMaxSize(DWORD bytes) = 0;
    virtual DWORD GetMaxSize() = 0;
    virtual void SetSeverity(unsigned level) = 0;
    virtual unsigned GetSeverity() = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Fixed-level operations shared by the back ends: format into a buffer of 4160 characters (a longer
    // text is cut) and hand the text to LogText with the operation's level.
    virtual DWORD LogNormal(const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
                            ...);
    virtual DWORD LogError(const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
                           ...);
    virtual DWORD LogWarning(const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
                             ...);
    virtual DWORD LogCritical(const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
                              ...);
    virtual DWORD LogInformation(const wchar_t* file, const wchar_t* function, int line,
                                 const wchar_t* format, ...);

protected:
    DWORD logFixedLevel(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                        const wchar_t* format, va_list args);
};

} // namespace ETWLogging
