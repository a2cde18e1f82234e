// The core library's handler when no other is registered: one debug-output line per message.
#pragma once

#include "foundation/Logging/ILoggingHandler.h"

namespace Tembra {

class CDefaultLoggingHandler : public ILoggingHandler {
public:
    constexpr CDefaultLoggingHandler() = default;
    // Type 0: nothing; otherwise "<file>(<line>): [INFO|ERROR|UNKNOWN]: [<function>]: <text>" and a line
    // feed.
    void Log(int type, const wchar_t* file, const wchar_t* function, int line, const wchar_t* text) override;
};

} // namespace Tembra
