// The file back end's files: the log folder, the current file with its rotation, and one formatted line.
#include "foundation/Logging/CLogging.h"

#include "foundation/Logging/FileLogLine.h"
#include "foundation/config/CObfuscatedIniReader.h"
#include "foundation/platform/FileHelpers.h"

#include <string>

namespace ETWLogging {
namespace {

constexpr wchar_t CONFIG_SECTION[] = L"Config";
constexpr wchar_t LAST_LOG_INDEX[] = L"LastLogIdx";
constexpr char BYTE_ORDER_MARK[] = "\xFF\xFE";

// The index as at least three decimal digits.
std::wstring indexText(DWORD index) {
    std::wstring digits = std::to_wstring(index);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), L'0');
    return digits;
}

} // namespace

DWORD CLogging::GetProgramDataFolder(wchar_t* buffer, DWORD size) {
    if (buffer == nullptr || size == 0)
        return ERROR_INVALID_PARAMETER;
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_CREATE, nullptr, &path);
    if (FAILED(result) || path == nullptr) {
        CoTaskMemFree(path);
        const DWORD code = static_cast<DWORD>(HRESULT_CODE(result));
        return code != ERROR_SUCCESS ? code : ERROR_PATH_NOT_FOUND;
    }
    const errno_t copied = wcscpy_s(buffer, size, path);
    CoTaskMemFree(path);
    return copied == 0 ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER;
}

DWORD CLogging::ensureLogFolder() {
    if (m_folderState == FolderState::Made)
        return ERROR_SUCCESS;
    if (m_folderState == FolderState::NotMade) {
        if (!m_logFolder.empty() && Tembra::CreateDirectoryTree(m_logFolder.c_str())) {
            m_folderState = FolderState::Made;
            return ERROR_SUCCESS;
        }
        m_folderState = FolderState::Failed;
        m_enabled = false;
        m_severity = DISABLED_SEVERITY;
    }
    return ERROR_INVALID_PARAMETER;
}

std::wstring CLogging::logFilePath(DWORD index) const {
    std::wstring path = m_logFolder + L"\\" + m_name;
    if (m_host)
        path += L"_" + *m_host;
    return path + indexText(index) + L".log";
}

DWORD CLogging::createLogFile(DWORD index) {
    m_file = CreateFileW(logFilePath(index).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        m_file = nullptr;
        return GetLastError();
    }
    DWORD written = 0;
    WriteFile(m_file, BYTE_ORDER_MARK, 2, &written, nullptr);
    return ERROR_SUCCESS;
}

DWORD CLogging::openLogFile() {
    if (m_logFolder.empty() || m_name.empty() || (m_host && m_host->empty()))
        return ERROR_INVALID_PARAMETER;
    if (m_file != nullptr)
        return ERROR_ALREADY_EXISTS;

    // The index is read afresh for every line: other processes of the program rotate the same files.
    Tembra::CObfuscatedIniReader settings;
    settings.Load(m_applicationIniPath);
    int stored = 0;
    const DWORD index =
        settings.GetInt(CONFIG_SECTION, LAST_LOG_INDEX, stored) ? static_cast<DWORD>(stored) : 0;
    const DWORD maxEntries = m_maxEntries;

    if (index >= maxEntries) {
        const DWORD result = createLogFile(0);
        if (result == ERROR_SUCCESS)
            settings.SetInt(CONFIG_SECTION, LAST_LOG_INDEX, 0);
        return result;
    }

    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(logFilePath(index).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return createLogFile(index);
    FindClose(search);

    if (found.nFileSizeLow < m_maxSize) {
        m_file = CreateFileW(logFilePath(index).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) {
            m_file = nullptr;
            return GetLastError();
        }
        SetFilePointer(m_file, 0, nullptr, FILE_END);
        return ERROR_SUCCESS;
    }

    const DWORD next = index + 1 < maxEntries ? index + 1 : 0;
    const DWORD result = createLogFile(next);
    if (result == ERROR_SUCCESS)
        settings.SetInt(CONFIG_SECTION, LAST_LOG_INDEX, static_cast<int>(next));
    return result;
}

DWORD CLogging::formatLine(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                           const wchar_t* text, std::wstring& out) const {
    FileLogLineParts parts;
    GetLocalTime(&parts.time);
    parts.level = level;
    parts.options = m_options;
    parts.processName = m_processName ? m_processName->c_str() : nullptr;
    parts.processId = m_processId;
    parts.threadId = GetCurrentThreadId();
    parts.file = file;
    parts.function = function;
    parts.line = line;
    parts.text = text;
    return formatFileLogLine(parts, out);
}

} // namespace ETWLogging
