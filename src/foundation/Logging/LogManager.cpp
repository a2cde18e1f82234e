#include "foundation/Logging/LogManager.h"

#include "foundation/Logging/CLogger.h"
#include "foundation/Logging/CLoggingIf_ex.h"
#include "foundation/Logging/CTembraLogHandler.h"
#include "foundation/Logging/LogBuilder.h"

#include <string>

namespace ETWLogging {
namespace {

// A formatted text longer than this is cut to its first CUT_LENGTH characters.
constexpr size_t MAX_TEXT_LENGTH = 4160;
constexpr size_t CUT_LENGTH = 2080;

} // namespace

LogManager::LogManager() = default;

LogManager::~LogManager() {
    if (m_handler != nullptr)
        Tembra::CLogger::UnregisterHandler(m_handler);
}

void LogManager::initialize(const wchar_t* application, const wchar_t* group, HMODULE module,
                            const wchar_t* host, int override) {
    std::shared_ptr<CLogBuilderIf> builder = getLogBuilder();
    std::unique_ptr<CLoggingIf> backEnd;
    bool built = false;
    if (auto* extended = dynamic_cast<CLogBuilderIf_ex*>(builder.get()))
        built = extended->BuildEx(application, group, module, host, override, backEnd, nullptr);
    if (!built) {
        backEnd.reset();
        built = builder->Build(group, module, host, override, backEnd, nullptr);
    }
    if (!built)
        return;
    m_backEnd = std::move(backEnd);

    Tembra::ILoggingHandler* handler = &CTembraLogHandler::instance();
    if (Tembra::CLogger::RegisterHandler(handler) == ERROR_SUCCESS) {
        Tembra::ILoggingHandler* previous = m_handler;
        m_handler = handler;
        if (previous != nullptr && previous != handler)
            Tembra::CLogger::UnregisterHandler(previous);
    }
}

bool LogManager::isLevelEnabled(unsigned level) const {
    return m_backEnd && m_backEnd->IsLevelEnabled(level);
}

void LogManager::forgetHandler(Tembra::ILoggingHandler* handler) {
    if (m_handler == handler)
        m_handler = nullptr;
}

DWORD LogManager::ensureStarted() {
    if (!m_backEnd)
        return ERROR_FUNCTION_FAILED;
    return m_backEnd->EnsureStarted();
}

DWORD LogManager::log(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                      const wchar_t* format, va_list args) {
    if (DWORD result = ensureStarted(); result != ERROR_SUCCESS)
        return result;
    if (auto* extended = dynamic_cast<CLoggingIf_ex*>(m_backEnd.get())) {
        if (extended->IsLevelEnabled(level))
            extended->LogVEx(level, file, function, line, format, args);
        return ERROR_SUCCESS;
    }
    return formatAndSend(level, file, function, line, format, args);
}

DWORD LogManager::logV(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                       const wchar_t* format, va_list args) {
    if (DWORD result = ensureStarted(); result != ERROR_SUCCESS)
        return result;
    return formatAndSend(level, file, function, line, format, args);
}

DWORD LogManager::logText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                          const wchar_t* text) {
    if (DWORD result = ensureStarted(); result != ERROR_SUCCESS)
        return result;
    return sendText(level, file, function, line, text);
}

DWORD LogManager::formatAndSend(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                                const wchar_t* format, va_list args) {
    if (format == nullptr)
        return ERROR_INVALID_PARAMETER;
    va_list measure;
    va_copy(measure, args);
    int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length < 0)
        return ERROR_INVALID_PARAMETER;
    std::wstring text(static_cast<size_t>(length), L'\0');
    _vsnwprintf_s(text.data(), text.size() + 1, _TRUNCATE, format, args);
    if (text.size() > MAX_TEXT_LENGTH)
        text.resize(CUT_LENGTH);
    return sendText(level, file, function, line, text.c_str());
}

DWORD LogManager::sendText(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                           const wchar_t* text) {
    if (auto* extended = dynamic_cast<CLoggingIf_ex*>(m_backEnd.get()))
        return extended->LogTextEx(level, file, function, line, text);
    return m_backEnd->LogText(file, function, line, level, text);
}

} // namespace ETWLogging
