// The process-wide logger: owns the back end chosen at creation and forwards every log call to it.
#pragma once

#include "wincompat/windows.h"

#include <cstdarg>
#include <memory>

namespace Tembra {
class ILoggingHandler;
}

namespace ETWLogging {

class CLoggingIf;

class LogManager {
public:
    // The process-wide logger, created once on first use with the stored logging identity
    // (setLoggingParameters) and the process-wide builder; null when it could not be made or after exit.
    static LogManager* getInstance();
    // The process-wide logger if it has been published; never creates it.
    static LogManager* existingInstance();

    // A logger with no back end and no handler. The process has one, made by getInstance; tests make more.
    LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;
    // Unregisters the remembered handler and destroys the back end.
    ~LogManager();

    // Builds a back end with the process-wide builder (the logger keeps its state when that fails) and
    // registers the core library's bridge handler.
    void initialize(const wchar_t* application, const wchar_t* group, HMODULE module, const wchar_t* host,
                    int override);

    // Logs one line: 1627 without a back end; an extended back end formats the text itself.
    DWORD log(unsigned level, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
              va_list args);
    // Formats the text here (a text over 4160 characters is cut to 2080) and hands it to the back end.
    DWORD logV(unsigned level, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
               va_list args);
    // Hands a finished text to the back end.
    DWORD logText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                  const wchar_t* text);

    // True when there is a back end and it lets the level through.
    bool isLevelEnabled(unsigned level) const;
    // The active back end, or null.
    CLoggingIf* backEnd() const { return m_backEnd.get(); }
    // Forgets the remembered core-library handler when it is this one (the handler is going away).
    void forgetHandler(Tembra::ILoggingHandler* handler);

private:
    DWORD ensureStarted();
    DWORD sendText(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                   const wchar_t* text);
    DWORD formatAndSend(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                        const wchar_t* format, va_list args);

    std::unique_ptr<CLoggingIf> m_backEnd;
    Tembra::ILoggingHandler* m_handler = nullptr;
};

// The process-wide logger, out of line.
LogManager* getLogManager();

} // namespace ETWLogging
