// Back ends that record every line they are given, for tests. Header-only; link with tova_foundation.
//
// Both variants share a RecordingLogState (held by shared pointer, so a test keeps it after the logger has
// taken the back end): the lines, the threshold, the results to give, and what was called.
//   - RecordingLogBackEnd is an extended back end (CLoggingIf_ex), like the ETW back end;
//   - RecordingPlainLogBackEnd is a plain one (CLoggingIf), like the file back end.
#pragma once

#include "foundation/Logging/CLoggingIf_ex.h"
#include "foundation/Logging/LogSeverity.h"

#include "wincompat/windows.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tova::test {

// One line as the back end received it.
struct LogRecord {
    unsigned level = 0;
    std::wstring file;
    std::wstring function;
    int line = 0;
    std::wstring text;
    // The back-end operation that received it: L"LogVEx", L"LogTextEx", L"LogText" or L"Log".
    std::wstring operation;
};

struct RecordingLogState {
    // Threshold of IsLevelEnabled (level >= severity).
    std::atomic<unsigned> severity{ETWLogging::DEFAULT_SEVERITY};
    // Results of the back-end operations.
    std::atomic<DWORD> ensureStartedResult{ERROR_SUCCESS};
    std::atomic<DWORD> initializeResult{ERROR_SUCCESS};
    std::atomic<DWORD> initializeExResult{ERROR_SUCCESS};
    // Calls seen.
    std::atomic<int> ensureStartedCalls{0};
    std::atomic<int> initializeCalls{0};
    std::atomic<int> initializeExCalls{0};
    std::atomic<int> addRefCalls{0};
    std::atomic<int> destroyed{0};

    void add(LogRecord record) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(record));
    }
    // The lines received so far, in order.
    std::vector<LogRecord> records() const {
        std::lock_guard lock(mutex);
        return lines;
    }
    // The lines received since the last take, in order.
    std::vector<LogRecord> take() {
        std::lock_guard lock(mutex);
        std::vector<LogRecord> taken;
        taken.swap(lines);
        return taken;
    }
    // The identity of the last Initialize/InitializeEx (a null text is kept as L"<null>").
    std::wstring application, group, host;
    HMODULE module = nullptr;

private:
    mutable std::mutex mutex;
    std::vector<LogRecord> lines;
};

namespace detail {

inline std::wstring textOf(const wchar_t* text) {
    return text != nullptr ? std::wstring(text) : std::wstring(L"<null>");
}

inline std::wstring formatText(const wchar_t* format, va_list args) {
    if (format == nullptr)
        return {};
    va_list measure;
    va_copy(measure, args);
    int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length < 0)
        return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    _vsnwprintf_s(text.data(), text.size() + 1, _TRUNCATE, format, args);
    return text;
}

// The operations both variants share.
template <typename Interface>
class RecordingLogBackEndBase : public Interface {
public:
    explicit RecordingLogBackEndBase(std::shared_ptr<RecordingLogState> state) : m_state(std::move(state)) {}
    ~RecordingLogBackEndBase() override { ++m_state->destroyed; }

    DWORD Initialize(const wchar_t* group, HMODULE module, const wchar_t* host,
                     ETWLogging::LoggingConfigListenerIf*) override {
        ++m_state->initializeCalls;
        m_state->application = L"<null>";
        m_state->group = textOf(group);
        m_state->module = module;
        m_state->host = textOf(host);
        return m_state->initializeResult;
    }
    DWORD EnsureStarted() override {
        ++m_state->ensureStartedCalls;
        return m_state->ensureStartedResult;
    }
    void GetComponentName(std::wstring& name) override { name = m_state->group; }
    void GetGroupName(std::wstring& name) override { name = m_state->group; }
    DWORD Uninitialize() override { return ERROR_SUCCESS; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() override { return m_enabled; }
    void Log(unsigned level, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
             ...) override {
        va_list args;
        va_start(args, format);
        record(L"Log", level, file, function, line, formatText(format, args));
        va_end(args);
    }
    DWORD LogText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                  const wchar_t* text) override {
        record(L"LogText", level, file, function, line, textOf(text));
        return ERROR_SUCCESS;
    }
    bool IsLevelEnabled(unsigned level) override { return level >= m_state->severity; }
    void SetMaxEntries(DWORD) override {}
    DWORD GetMaxEntries() override { return 0; }
    void SetMaxSize(DWORD) override {}
    DWORD GetMaxSize() override { return 0; }
    void SetSeverity(unsigned level) override { m_state->severity = ETWLogging::clampSeverity(level); }
    unsigned GetSeverity() override { return m_state->severity; }
    ULONG AddRef() override { return static_cast<ULONG>(++m_state->addRefCalls); }
    ULONG Release() override { return 0; }

protected:
    void record(const wchar_t* operation, unsigned level, const wchar_t* file, const wchar_t* function,
                int line, std::wstring text) {
        m_state->add(LogRecord{level, textOf(file), textOf(function), line, std::move(text), operation});
    }

    std::shared_ptr<RecordingLogState> m_state;
    bool m_enabled = true;
};

} // namespace detail

class RecordingLogBackEnd : public detail::RecordingLogBackEndBase<ETWLogging::CLoggingIf_ex> {
public:
    using RecordingLogBackEndBase::RecordingLogBackEndBase;

    DWORD InitializeEx(const wchar_t* application, const wchar_t* group, HMODULE module, const wchar_t* host,
                       ETWLogging::LoggingConfigListenerIf*) override {
        ++m_state->initializeExCalls;
        m_state->application = detail::textOf(application);
        m_state->group = detail::textOf(group);
        m_state->module = module;
        m_state->host = detail::textOf(host);
        return m_state->initializeExResult;
    }
    DWORD LogTextEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                    const wchar_t* text) override {
        record(L"LogTextEx", level, file, function, line, detail::textOf(text));
        return ERROR_SUCCESS;
    }
    DWORD LogVEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                 const wchar_t* format, va_list args) override {
        record(L"LogVEx", level, file, function, line, detail::formatText(format, args));
        return ERROR_SUCCESS;
    }
};

class RecordingPlainLogBackEnd : public detail::RecordingLogBackEndBase<ETWLogging::CLoggingIf> {
public:
    using RecordingLogBackEndBase::RecordingLogBackEndBase;
};

} // namespace tova::test
