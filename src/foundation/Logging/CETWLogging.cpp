// The ETW back end: identity, names and lifecycle.
#include "foundation/Logging/CETWLogging.h"

#include "foundation/Logging/CETWConfigurationListener.h"
#include "foundation/Logging/ETWConstants.h"
#include "foundation/Logging/ETWModuleInfo.h"
#include "foundation/Logging/LoggingErrors.h"

namespace ETWLogging {
namespace {

constexpr DWORD REGISTRATION_LOCK_SPIN_COUNT = 4000;

} // namespace

CETWLogging::CETWLogging() : CETWLogging(std::make_shared<ETWTraceAPI>()) {}

CETWLogging::CETWLogging(std::shared_ptr<ETWTraceAPI> api) : m_api(std::move(api)) {
    InitializeCriticalSectionAndSpinCount(&m_registrationLock, REGISTRATION_LOCK_SPIN_COUNT);
}

CETWLogging::~CETWLogging() {
    if (m_registered)
        Stop();
    m_listener.reset();
    DeleteCriticalSection(&m_registrationLock);
}

DWORD CETWLogging::Initialize(const wchar_t* group, HMODULE module, const wchar_t* host,
                              LoggingConfigListenerIf* listener) {
    return InitializeEx(nullptr, group, module, host, listener);
}

DWORD CETWLogging::InitializeEx(const wchar_t* application, const wchar_t* group, HMODULE module,
                                const wchar_t* host, LoggingConfigListenerIf* listener) {
    if (m_registered)
        return LOGGING_ALREADY_INITIALIZED;
    if (group != nullptr && *group == L'\0')
        return ERROR_INVALID_PARAMETER;
    m_group = group != nullptr ? group : L"";
    if (host != nullptr && *host == L'\0')
        return ERROR_INVALID_PARAMETER;
    m_host = host != nullptr ? host : L"";
    if (!m_properties.Load(application))
        return ERROR_INVALID_PARAMETER;

    GetModuleName(m_processName, nullptr, false);
    GetModuleName(m_moduleBaseName, module, true);
    BuildComponentName();

    // The old listener goes (unless it is handed over again).
    if (listener == nullptr) {
        auto own = std::make_unique<CETWConfigurationListener>(m_properties);
        own->Attach(this);
        m_listener = std::move(own);
    } else if (listener != m_listener.get()) {
        m_listener.reset(listener);
    }
    m_listener->OnConfigurationChanged(true, LOG_LEVEL_INFORMATION, 0);

    m_processId = GetCurrentProcessId();
    const OwnModuleInfo& own = loadOwnModuleInfo();
    m_moduleFileName = own.fileName;
    m_moduleVersion = own.version;
    SetEventClassGuid();
    return ERROR_SUCCESS;
}

void CETWLogging::GetComponentName(std::wstring& name) {
    name = m_component;
}

void CETWLogging::GetGroupName(std::wstring& name) {
    name = m_group;
}

DWORD CETWLogging::Uninitialize() {
    if (m_registered) {
        const ULONG result = Stop();
        if (result != ERROR_SUCCESS)
            return result;
    }
    m_registered = false;
    return ERROR_SUCCESS;
}

ULONG CETWLogging::Stop() {
    SetEnabled(false);
    return UnregisterProvider();
}

void CETWLogging::SetEnabled(bool enabled) {
    m_enabled = enabled;
}

bool CETWLogging::IsEnabled() {
    return m_enabled;
}

void CETWLogging::SetMaxEntries(DWORD) {}

DWORD CETWLogging::GetMaxEntries() {
    return 0;
}

void CETWLogging::SetMaxSize(DWORD) {}

DWORD CETWLogging::GetMaxSize() {
    return 0;
}

void CETWLogging::SetSeverity(unsigned level) {
    m_severity = clampSeverity(level);
}

unsigned CETWLogging::GetSeverity() {
    return m_severity;
}

ULONG CETWLogging::AddRef() {
    return 0;
}

ULONG CETWLogging::Release() {
    return 0;
}

void CETWLogging::SetEventClassGuid() {
    m_eventClassGuid = ETW_EVENT_CLASS_GUID;
}

void CETWLogging::GetModuleName(std::wstring& name, HMODULE module, bool withoutExtension) {
    name = fileNameOfPath(moduleFilePath(module));
    if (withoutExtension) {
        const size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.resize(dot);
    }
}

void CETWLogging::BuildComponentName() {
    m_component = m_group;
    if (!m_moduleBaseName.empty())
        m_component += L"\\" + m_moduleBaseName;
}

} // namespace ETWLogging
