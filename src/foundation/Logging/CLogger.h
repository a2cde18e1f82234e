// The core library's logger: formats a message and hands it to the one registered handler of the process
// (the default handler when none is registered).
#pragma once

#include "foundation/Logging/ILoggingHandler.h"

#include "wincompat/windows.h"

#include <string>

namespace Tembra {

class CLogger {
public:
    // Formats the message and hands it to the handler; 0, or the registration code when no handler can be
    // had.
    static DWORD Log(int type, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
                     ...);
    // 0 when handler becomes the handler (none yet, the same one, or the default one registered); 87 for
    // null; 5023 when another handler is registered (it stays).
    static DWORD RegisterHandler(ILoggingHandler* handler);
    // 0 when handler was the registered one (none is registered afterwards); 87 for null; 5023 otherwise.
    static DWORD UnregisterHandler(ILoggingHandler* handler);
    // The system message text of a code (at most 1024 characters); empty when there is none.
    static std::wstring GetErrorText(DWORD code);
};

// Out-of-line entries of CLogger::RegisterHandler and CLogger::UnregisterHandler.
DWORD RegisterLoggingHandler(ILoggingHandler* handler);
DWORD UnregisterLoggingHandler(ILoggingHandler* handler);

} // namespace Tembra
