// The receiver of the core library's log messages.
#pragma once

namespace Tembra {

// Message types.
constexpr int LOG_TYPE_TRACE = 0;       // silent trace
constexpr int LOG_TYPE_INFORMATION = 1; // information
constexpr int LOG_TYPE_ERROR = 2;       // error; any other value is unknown

class ILoggingHandler {
public:
    virtual void Log(int type, const wchar_t* file, const wchar_t* function, int line,
                     const wchar_t* text) = 0;

protected:
    // Handlers are never destroyed through this interface.
    ~ILoggingHandler() = default;
};

} // namespace Tembra
