// The file back end: identity, thresholds and the path of one line.
#include "foundation/Logging/CLogging.h"

#include "foundation/Logging/FileLogLine.h"
#include "foundation/platform/FileHelpers.h"

#include <algorithm>
#include <vector>

namespace ETWLogging {
namespace {

constexpr wchar_t LOG_BASE_FOLDER[] = L"\\Varnex\\VXLOGS\\";
constexpr wchar_t LOG_INI_NAME[] = L"log.ini";

// The file name without its last extension.
std::wstring withoutExtension(const std::wstring& fileName) {
    const size_t dot = fileName.rfind(L'.');
    return dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
}

} // namespace

CLogging::CLogging() = default;

CLogging::~CLogging() {
    const std::lock_guard<std::mutex> guard(m_lock);
    reset();
}

void CLogging::reset() {
    if (m_file != nullptr && m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = nullptr;
    m_initialised = false;
    m_group.reset();
    m_name.clear();
    m_processName.reset();
    m_processId = 0;
    m_host.reset();
    m_logFolder.clear();
    m_globalIniPath.clear();
    m_applicationIniPath.clear();
    m_folderState = FolderState::NotMade;
    m_maxSize = DEFAULT_MAX_SIZE;
    m_maxEntries = DEFAULT_MAX_ENTRIES;
    m_severity = DEFAULT_SEVERITY;
    m_options = DEFAULT_OPTIONS;
    m_enabled = true;
}

DWORD CLogging::Initialize(const wchar_t* group, HMODULE module, const wchar_t* host,
                           LoggingConfigListenerIf*) {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_initialised)
        return LOGGING_ALREADY_INITIALIZED;
    const DWORD result = initialize(group, module, host);
    if (result != ERROR_SUCCESS)
        reset();
    return result;
}

DWORD CLogging::initialize(const wchar_t* group, HMODULE module, const wchar_t* host) {
    if ((group != nullptr && *group == L'\0') || (host != nullptr && *host == L'\0'))
        return ERROR_INVALID_PARAMETER;
    if (group != nullptr)
        m_group = group;

    std::wstring folder;
    std::wstring fileName;
    if (!Tembra::SplitModulePath(nullptr, folder, fileName))
        return ERROR_OUTOFMEMORY;
    m_processName = fileName;
    m_name = withoutExtension(fileName);
    if (module != nullptr) {
        if (!Tembra::SplitModulePath(module, folder, fileName))
            return ERROR_OUTOFMEMORY;
        m_name = withoutExtension(fileName);
        m_processName.reset();
    }
    if (host != nullptr)
        m_host = host;

    std::vector<wchar_t> programData(MAX_PATH, L'\0');
    if (const DWORD result = GetProgramDataFolder(programData.data(), MAX_PATH); result != ERROR_SUCCESS)
        return result;
    const std::wstring base = programData.data() + std::wstring(LOG_BASE_FOLDER);
    if (m_name.empty())
        return ERROR_INVALID_PARAMETER;
    m_logFolder = m_group ? base + *m_group + L"\\" + m_name : base + m_name;
    m_applicationIniPath = m_logFolder + L"\\" + LOG_INI_NAME;
    m_globalIniPath = base + LOG_INI_NAME;

    loadSettings();
    m_processId = GetCurrentProcessId();
    m_initialised = true;
    return ERROR_SUCCESS;
}

DWORD CLogging::Uninitialize() {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised)
        return LOGGING_NOT_INITIALIZED;
    reset();
    return ERROR_SUCCESS;
}

DWORD CLogging::EnsureStarted() {
    return ERROR_SUCCESS;
}

void CLogging::GetComponentName(std::wstring&) {}

void CLogging::GetGroupName(std::wstring&) {}

void CLogging::SetEnabled(bool enabled) {
    m_enabled = enabled;
}

bool CLogging::IsEnabled() {
    return m_enabled;
}

bool CLogging::IsLevelEnabled(unsigned level) {
    return level >= m_severity;
}

void CLogging::SetMaxEntries(DWORD count) {
    m_maxEntries = std::clamp(count, MIN_MAX_ENTRIES, MAX_MAX_ENTRIES);
}

DWORD CLogging::GetMaxEntries() {
    return m_maxEntries;
}

void CLogging::SetMaxSize(DWORD bytes) {
    m_maxSize = std::clamp(bytes, MIN_MAX_SIZE, MAX_MAX_SIZE);
}

DWORD CLogging::GetMaxSize() {
    return m_maxSize;
}

void CLogging::SetSeverity(unsigned level) {
    m_severity = clampSeverity(level);
}

unsigned CLogging::GetSeverity() {
    return m_severity;
}

ULONG CLogging::AddRef() {
    return ++m_references;
}

ULONG CLogging::Release() {
    return --m_references;
}

void CLogging::Log(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                   const wchar_t* format, ...) {
    if (!m_enabled || level < m_severity)
        return;
    va_list args;
    va_start(args, format);
    logFixedLevel(level, file, function, line, format, args);
    va_end(args);
}

DWORD CLogging::LogText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                        const wchar_t* text) {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (const DWORD result = ensureLogFolder(); result != ERROR_SUCCESS)
        return result;
    if (text == nullptr || *text == L'\0')
        return ERROR_INVALID_PARAMETER;
    if (const DWORD result = openLogFile(); result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS)
        return result;

    std::wstring formatted;
    DWORD result = formatLine(file, function, line, level, text, formatted);
    if (result == ERROR_SUCCESS && formatted.empty())
        result = ERROR_OUTOFMEMORY;
    if (result == ERROR_SUCCESS) {
        const std::string bytes = utf16LeBytes(formatted);
        DWORD written = 0;
        if (!WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            result = GetLastError();
        if (m_options & FILE_LOG_OPTION_DEBUG_OUTPUT)
            OutputDebugStringW(formatted.c_str());
    }
    CloseHandle(m_file);
    m_file = nullptr;
    return result;
}

} // namespace ETWLogging
