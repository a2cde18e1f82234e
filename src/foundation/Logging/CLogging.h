// The file back end: rotating UTF-16 log files under ProgramData\Varnex\VXLOGS, configured by two
// "log.ini" files (the application's and a shared one). Every line opens the current file, appends one
// formatted line and closes the file again; when the current file has reached MaxSize the next of
// MaxEntries numbered files is started (emptied) and its index stored as "LastLogIdx".
//
// Log calls may come from any thread: one lock is held around the folder check, the open (with the
// rotation), the write and the close of a line, so concurrent lines of a process stay whole and rotate
// once. The thresholds are read without the lock.
#pragma once

#include "foundation/Logging/CLoggingIf.h"
#include "foundation/Logging/LogSeverity.h"
#include "foundation/Logging/LoggingErrors.h"

#include "wincompat/windows.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace Tembra {
class CObfuscatedIniReader;
}

namespace ETWLogging {

// Options bits: the line format.
constexpr DWORD FILE_LOG_OPTION_DEBUG_OUTPUT = 0x01; // also send each line to OutputDebugStringW
constexpr DWORD FILE_LOG_OPTION_PROCESS_THREAD = 0x04;
constexpr DWORD FILE_LOG_OPTION_SOURCE = 0x08;
constexpr DWORD FILE_LOG_OPTION_PROCESS_NAME = 0x10;
constexpr DWORD FILE_LOG_OPTION_FUNCTION = 0x20;

class CLogging : public CLoggingIf {
public:
    static constexpr DWORD DEFAULT_MAX_SIZE = 0x40000;
    static constexpr DWORD MIN_MAX_SIZE = 0x40000;
    static constexpr DWORD MAX_MAX_SIZE = 0xA00000;
    static constexpr DWORD DEFAULT_MAX_ENTRIES = 3;
    static constexpr DWORD MIN_MAX_ENTRIES = 2;
    static constexpr DWORD MAX_MAX_ENTRIES = 100;
    static constexpr DWORD DEFAULT_OPTIONS = FILE_LOG_OPTION_PROCESS_NAME;
    // The threshold after the log folder could not be made: no level passes.
    static constexpr DWORD DISABLED_SEVERITY = 10000;

    CLogging();
    ~CLogging() override;
    CLogging(const CLogging&) = delete;
    CLogging& operator=(const CLogging&) = delete;

    // Names the logs after the module (null: the process executable) and reads the "log.ini" settings.
    // 20001 when already initialised, 87 for a group or host given but empty, 14 when the module path
    // cannot be had, or the code of GetProgramDataFolder. The listener is not used.
    DWORD Initialize(const wchar_t* group, HMODULE module, const wchar_t* host,
                     LoggingConfigListenerIf* listener) override;
    DWORD EnsureStarted() override;                     // 0
    void GetComponentName(std::wstring& name) override; // leaves name untouched
    void GetGroupName(std::wstring& name) override;     // leaves name untouched
    DWORD Uninitialize() override;                      // 20002 when not initialised
    void SetEnabled(bool enabled) override;
    bool IsEnabled() override;
    // Writes only when enabled and the level passes; the text is cut to 4159 characters.
    void Log(unsigned level, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
             ...) override;
    // Appends one line (whatever Enable says): 0, 87 (no log folder, no text, a level outside 1..6), 14, or
    // the code of CreateFileW or WriteFile.
    DWORD LogText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                  const wchar_t* text) override;
    bool IsLevelEnabled(unsigned level) override;
    void SetMaxEntries(DWORD count) override; // clamped to 2..100
    DWORD GetMaxEntries() override;
    void SetMaxSize(DWORD bytes) override; // clamped to 0x40000..0xA00000
    DWORD GetMaxSize() override;
    void SetSeverity(unsigned level) override; // clamped to 1..6
    unsigned GetSeverity() override;
    ULONG AddRef() override;
    // Counts down only: the logger that owns the back end destroys it.
    ULONG Release() override;

    // The ProgramData folder into buffer (size characters): 0, 87, 122 when it does not fit, or the
    // Windows code of the known-folder failure.
    virtual DWORD GetProgramDataFolder(wchar_t* buffer, DWORD size);

private:
    enum class FolderState { NotMade, Made, Failed };

    // Everything back to the values after construction (the reference count stays).
    void reset();
    DWORD initialize(const wchar_t* group, HMODULE module, const wchar_t* host);
    void loadSettings();
    std::optional<DWORD> readSetting(Tembra::CObfuscatedIniReader& application,
                                     Tembra::CObfuscatedIniReader& global, const std::wstring& key,
                                     DWORD defaultValue);
    static bool isValidSetting(const std::wstring& key, DWORD value);
    DWORD ensureLogFolder();
    DWORD openLogFile();
    std::wstring logFilePath(DWORD index) const;
    DWORD createLogFile(DWORD index);
    DWORD formatLine(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                     const wchar_t* text, std::wstring& out) const;

    std::mutex m_lock; // the identity, the paths, the folder state and the file handle
    bool m_initialised = false;
    std::optional<std::wstring> m_group;
    std::wstring m_name;
    std::optional<std::wstring> m_processName;
    DWORD m_processId = 0;
    std::optional<std::wstring> m_host;
    std::wstring m_logFolder;
    HANDLE m_file = nullptr;
    std::wstring m_globalIniPath;
    std::wstring m_applicationIniPath;
    FolderState m_folderState = FolderState::NotMade;

    std::atomic<ULONG> m_references{0};
    std::atomic<DWORD> m_maxSize{DEFAULT_MAX_SIZE};
    std::atomic<DWORD> m_maxEntries{DEFAULT_MAX_ENTRIES};
    std::atomic<DWORD> m_severity{DEFAULT_SEVERITY};
    std::atomic<DWORD> m_options{DEFAULT_OPTIONS};
    std::atomic<bool> m_enabled{true};
};

} // namespace ETWLogging
