// The ETW back end: the process logs as a classic event-tracing provider. Each log call that passes the
// level filter becomes one event of class {CD1DAAD0-54CC-11E0-B8AF-0800200C9A66} carrying a binary caller
// record (ETWEventRecord.h) and the message as UTF-8. The provider registers on the first log call; a trace
// session's enable request sets the switch and the threshold through the listener.
//
// Log calls, the control callback and registration may run on any threads: the switch, the threshold and
// the session handle are atomic, and registration and unregistration run under the registration lock. The
// identity (group, names, properties, listener) is set by InitializeEx before the provider registers.
#pragma once

#include "foundation/Logging/CLoggingIf_ex.h"
#include "foundation/Logging/ETWAppProperties.h"
#include "foundation/Logging/ETWTraceAPI.h"
#include "foundation/Logging/LogSeverity.h"
#include "foundation/Logging/LoggingConfigListenerIf.h"

#include "wincompat/windows.h"

#include <atomic>
#include <memory>
#include <string>

namespace ETWLogging {

// What FillEventRecord fills in for a caller.
struct ETWCallerRecord {
    DWORD processId = 0;
    DWORD threadId = 0;
    std::wstring file;
    std::wstring function;
    int line = 0;
    std::wstring group;
    std::wstring moduleFileName;
    std::wstring moduleVersion;
    std::wstring processName;
};

class CETWLogging : public CLoggingIf_ex {
public:
    // Size in UTF-16 units of the message buffer (the text is cut to 2079 units).
    static constexpr size_t MESSAGE_BUFFER_UNITS = 2080;

    // The system's trace calls.
    CETWLogging();
    explicit CETWLogging(std::shared_ptr<ETWTraceAPI> api);
    // Stops a registered provider.
    ~CETWLogging() override;
    CETWLogging(const CETWLogging&) = delete;
    CETWLogging& operator=(const CETWLogging&) = delete;

    // CLoggingIf.
    // InitializeEx without an application name.
    DWORD Initialize(const wchar_t* group, HMODULE module, const wchar_t* host,
                     LoggingConfigListenerIf* listener) override;
    // Registers the provider once; the registration's result is returned by the call that made it only.
    DWORD EnsureStarted() override;
    void GetComponentName(std::wstring& name) override;
    void GetGroupName(std::wstring& name) override;
    // Stops a registered provider: the code of the unregistration, or 0.
    DWORD Uninitialize() override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() override;
    void Log(unsigned level, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
             ...) override;
    DWORD LogText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                  const wchar_t* text) override;
    // At least the threshold, or level 3 (which always passes).
    bool IsLevelEnabled(unsigned level) override;
    void SetMaxEntries(DWORD count) override;  // nothing
    DWORD GetMaxEntries() override;            // 0
    void SetMaxSize(DWORD bytes) override;     // nothing
    DWORD GetMaxSize() override;               // 0
    void SetSeverity(unsigned level) override; // clamped to 1..6
    unsigned GetSeverity() override;
    ULONG AddRef() override;  // 0
    ULONG Release() override; // 0

    // CLoggingIf_ex.
    // 20001 once registered; 87 for a group or host given but empty, or when the application's configuration
    // cannot be loaded. listener: null for the back end's own, else one the back end takes over.
    DWORD InitializeEx(const wchar_t* application, const wchar_t* group, HMODULE module, const wchar_t* host,
                       LoggingConfigListenerIf* listener) override;
    DWORD LogTextEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                    const wchar_t* text) override;
    // 87 for a null format; otherwise 0, whether or not an event was sent.
    DWORD LogVEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                 const wchar_t* format, va_list args) override;

    // Beyond CLoggingIf_ex.
    virtual DWORD LogEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                        const wchar_t* format, ...);
    virtual bool IsSameLoggerHandle(TRACEHANDLE handle);
    // The control callback's work: WMI_ENABLE_EVENTS and WMI_DISABLE_EVENTS; 87 for any other request.
    virtual ULONG OnTraceControl(WMIDPREQUESTCODE request, PVOID buffer);
    virtual void SetEventClassGuid();
    // The file name of the module's path (null: the process executable), cut before its last "." when asked.
    virtual void GetModuleName(std::wstring& name, HMODULE module, bool withoutExtension);
    virtual void BuildComponentName();
    virtual ULONG UnregisterProvider();
    virtual ULONG Stop();
    virtual unsigned MapLevel(unsigned level);
    virtual void FillEventRecord(const wchar_t* file, const wchar_t* function, int line,
                                 ETWCallerRecord& record);

    // The control callback given to the platform; context is the back end (none: 87).
    static ULONG WINAPI TraceControlCallback(WMIDPREQUESTCODE request, PVOID context, ULONG* bufferSize,
                                             PVOID buffer);

    // For tests and tools: the configuration and the trace handles.
    const internal::ETWAppProperties& properties() const { return m_properties; }
    TRACEHANDLE sessionHandle() const { return m_sessionHandle.load(); }
    TRACEHANDLE registrationHandle() const { return m_registrationHandle; }

private:
    std::shared_ptr<ETWTraceAPI> m_api;

    std::atomic<bool> m_registered{false};
    CRITICAL_SECTION m_registrationLock;
    GUID m_eventClassGuid{};
    DWORD m_processId = 0;
    std::unique_ptr<LoggingConfigListenerIf> m_listener;
    std::atomic<bool> m_enabled{true};
    std::atomic<unsigned> m_severity{DEFAULT_SEVERITY};
    std::wstring m_group;
    std::wstring m_host;
    std::wstring m_processName;
    std::wstring m_moduleBaseName;
    std::wstring m_component;
    std::wstring m_moduleFileName;
    std::wstring m_moduleVersion;
    std::atomic<TRACEHANDLE> m_sessionHandle{0};
    TRACEHANDLE m_registrationHandle = 0; // under the registration lock
    internal::ETWAppProperties m_properties;
};

} // namespace ETWLogging
