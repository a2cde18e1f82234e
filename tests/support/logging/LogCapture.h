// Seeing the log lines that a test's code writes through the process-wide logger. Header-only; link with
// tova_foundation.
//
//     #include "logging/LogCapture.h"
//
//     TEST(AsyncJob, LogsAFailedJob) {
//         auto& capture = tova::test::LogCapture::install(); // before anything logs in this process
//         capture.take();                                     // forget what earlier tests logged
//         ... run the code under test ...
//         auto lines = capture.take();                       // level, file, function, line, text
//         EXPECT_TRUE(tova::test::LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR, L"failed"));
//     }
//
// install() makes the process-wide logger with a recording back end, once per process (a test program may run
// all its tests in one process or one per test). It must come before the first log call of the process, since
// the logger is created once; it throws std::logic_error otherwise. Every level is recorded unless the test
// sets a threshold with setSeverity (the system's default threshold is 3).
#pragma once

#include "RecordingLogBackEnd.h"

#include "foundation/Logging/CLogBuilderIf.h"
#include "foundation/Logging/LogBuilder.h"
#include "foundation/Logging/LogManager.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tova::test {

// A builder that hands out one recording back end tied to a state.
class RecordingLogBuilder : public ETWLogging::CLogBuilderIf_ex {
public:
    explicit RecordingLogBuilder(std::shared_ptr<RecordingLogState> state, bool extended = true)
        : m_state(std::move(state)), m_extended(extended) {}

    bool Build(const wchar_t* group, HMODULE module, const wchar_t* host, int override,
               std::unique_ptr<ETWLogging::CLoggingIf>& out, Tembra::CRegKey* key) override {
        return BuildEx(nullptr, group, module, host, override, out, key);
    }
    bool BuildEx(const wchar_t* application, const wchar_t* group, HMODULE module, const wchar_t* host, int,
                 std::unique_ptr<ETWLogging::CLoggingIf>& out, Tembra::CRegKey*) override {
        if (out)
            return false;
        if (m_extended) {
            auto backEnd = std::make_unique<RecordingLogBackEnd>(m_state);
            backEnd->InitializeEx(application, group, module, host, nullptr);
            out = std::move(backEnd);
        } else {
            auto backEnd = std::make_unique<RecordingPlainLogBackEnd>(m_state);
            backEnd->Initialize(group, module, host, nullptr);
            out = std::move(backEnd);
        }
        m_backEnd = out.get();
        return true;
    }
    // The back end last handed out.
    ETWLogging::CLoggingIf* backEnd() const { return m_backEnd; }

private:
    std::shared_ptr<RecordingLogState> m_state;
    bool m_extended;
    ETWLogging::CLoggingIf* m_backEnd = nullptr;
};

class LogCapture {
public:
    // The capture of this process, installed on first call.
    static LogCapture& install() {
        static LogCapture capture;
        return capture;
    }

    // The lines logged since the last take, in order.
    std::vector<LogRecord> take() { return m_state->take(); }
    // The lines logged since the last take, kept.
    std::vector<LogRecord> records() const { return m_state->records(); }
    // The threshold of the recording back end (1: every level; the system's default is 3).
    void setSeverity(unsigned level) { m_state->severity = level; }
    const std::shared_ptr<RecordingLogState>& state() const { return m_state; }

    // True when a line at level holds the text.
    static bool contains(const std::vector<LogRecord>& lines, unsigned level, const std::wstring& text) {
        for (const LogRecord& line : lines)
            if (line.level == level && line.text.find(text) != std::wstring::npos)
                return true;
        return false;
    }

private:
    LogCapture() : m_state(std::make_shared<RecordingLogState>()) {
        m_state->severity = 1;
        auto builder = std::make_shared<RecordingLogBuilder>(m_state);
        ETWLogging::setLogBuilder(builder);
        ETWLogging::LogManager* manager = ETWLogging::LogManager::getInstance();
        if (manager == nullptr || manager->backEnd() == nullptr || manager->backEnd() != builder->backEnd())
            throw std::logic_error("LogCapture::install must come before the first log call of the process");
    }

    std::shared_ptr<RecordingLogState> m_state;
};

} // namespace tova::test
