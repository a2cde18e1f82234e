// The bridge from the core library's logger into the process-wide logger.
#pragma once

#include "foundation/Logging/ILoggingHandler.h"

namespace ETWLogging {

class CTembraLogHandler : public Tembra::ILoggingHandler {
public:
    CTembraLogHandler() = default;
    CTembraLogHandler(const CTembraLogHandler&) = delete;
    CTembraLogHandler& operator=(const CTembraLogHandler&) = delete;
    // Clears the logger's handler and unregisters itself from the core library's logger.
    ~CTembraLogHandler();

    // Types 0 and 1 go out at level 1, type 2 at level 4, any other type at level 2.
    void Log(int type, const wchar_t* file, const wchar_t* function, int line, const wchar_t* text) override;

    // The process-wide instance (destroyed at exit, before the logger).
    static CTembraLogHandler& instance();
};

} // namespace ETWLogging
