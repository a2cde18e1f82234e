#include "foundation/Logging/CDefaultLoggingHandler.h"

#include "wincompat/windows.h"

#include <cstdio>
#include <vector>

namespace Tembra {

void CDefaultLoggingHandler::Log(int type, const wchar_t* file, const wchar_t* function, int line,
                                 const wchar_t* text) {
    if (type == LOG_TYPE_TRACE)
        return;
    const wchar_t* format = type == LOG_TYPE_INFORMATION ? L"%s(%d): [INFO]: [%s]: %s\n"
                            : type == LOG_TYPE_ERROR     ? L"%s(%d): [ERROR]: [%s]: %s\n"
                                                         : L"%s(%d): [UNKNOWN]: [%s]: %s\n";
    int length = _scwprintf(format, file, line, function, text);
    if (length < 0)
        return;
    std::vector<wchar_t> output(static_cast<size_t>(length) + 1);
    _snwprintf_s(output.data(), output.size(), _TRUNCATE, format, file, line, function, text);
    OutputDebugStringW(output.data());
}

} // namespace Tembra
