#include "foundation/Logging/CLogger.h"

#include "foundation/Logging/CDefaultLoggingHandler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

namespace Tembra {
namespace {

constexpr DWORD ERROR_TEXT_SIZE = 1024;
constexpr const wchar_t* SOURCE_FILE = L"" __FILE_NAME__;

// Made by a static initialiser; never destroyed, so it serves messages sent from destructors at exit.
constinit CDefaultLoggingHandler defaultHandler;
constinit std::atomic<ILoggingHandler*> registeredHandler{nullptr};

// Handlers are shown as 32-bit numbers ("0x%08X").
unsigned handlerNumber(const ILoggingHandler* handler) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handler));
}

} // namespace

DWORD CLogger::Log(int type, const wchar_t* file, const wchar_t* function, int line, const wchar_t* format,
                   ...) {
    if (registeredHandler.load() == nullptr) {
        DWORD result = RegisterHandler(&defaultHandler);
        if (registeredHandler.load() == nullptr)
            return result;
    }
    ILoggingHandler* handler = registeredHandler.load();

    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = format != nullptr ? _vscwprintf(format, measure) : 0;
    va_end(measure);
    if (length < 0)
        length = 0;
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[static_cast<size_t>(length) + 1]);
    if (text) {
        text[0] = L'\0';
        if (format != nullptr)
            _vsnwprintf_s(text.get(), static_cast<size_t>(length) + 1, _TRUNCATE, format, args);
    }
    va_end(args);

    if (text)
        handler->Log(type, file, function, line, text.get());
    else
        handler->Log(LOG_TYPE_ERROR, file, function, line,
                     L"General memory-allocation failure in Tembra logger.");
    return ERROR_SUCCESS;
}

DWORD CLogger::RegisterHandler(ILoggingHandler* handler) {
    constexpr const wchar_t* FUNCTION = L"Tembra::CLogger::RegisterHandler";
    if (handler == nullptr) {
        Log(LOG_TYPE_ERROR, SOURCE_FILE, FUNCTION, __LINE__, L"%s: Cannot Register (NULL) handler",
            GetErrorText(ERROR_INVALID_PARAMETER).c_str());
        return ERROR_INVALID_PARAMETER;
    }
    ILoggingHandler* current = registeredHandler.load();
    if (current == nullptr || current == handler || current == &defaultHandler) {
        registeredHandler.store(handler);
        return ERROR_SUCCESS;
    }
    Log(LOG_TYPE_ERROR, SOURCE_FILE, FUNCTION, __LINE__,
        L"%s: Registered Logging Handler 0x%08X cannot be replaced with 0x%08X",
        GetErrorText(ERROR_INVALID_STATE).c_str(), handlerNumber(current), handlerNumber(handler));
    return ERROR_INVALID_STATE;
}

DWORD CLogger::UnregisterHandler(ILoggingHandler* handler) {
    constexpr const wchar_t* FUNCTION = L"Tembra::CLogger::UnregisterHandler";
    if (handler == nullptr) {
        Log(LOG_TYPE_ERROR, SOURCE_FILE, FUNCTION, __LINE__, L"%s: Cannot Unregister (NULL) handler",
            GetErrorText(ERROR_INVALID_PARAMETER).c_str());
        return ERROR_INVALID_PARAMETER;
    }
    ILoggingHandler* current = registeredHandler.load();
    if (current == handler) {
        registeredHandler.store(nullptr);
        return ERROR_SUCCESS;
    }
    std::wstring errorText = GetErrorText(ERROR_INVALID_STATE);
    if (current == nullptr) {
        // The request is reported to the handler that asked, the only one there is.
        registeredHandler.store(handler);
        Log(LOG_TYPE_ERROR, SOURCE_FILE, FUNCTION, __LINE__,
            L"%s: Request to Unregister Logging handler 0x%08X, but none are registered", errorText.c_str(),
            handlerNumber(handler));
        registeredHandler.store(nullptr);
        return ERROR_INVALID_STATE;
    }
    // Both the registered handler and the one that asked hear of the mismatch; the registered one stays.
    constexpr const wchar_t* MISMATCH =
        L"%s: Failed to Unregister Logging handler (requested handler 0x%08X != registered handler 0x%08X)";
    Log(LOG_TYPE_ERROR, SOURCE_FILE, FUNCTION, __LINE__, MISMATCH, errorText.c_str(), handlerNumber(handler),
        handlerNumber(current));
    registeredHandler.store(handler);
    Log(LOG_TYPE_ERROR, SOURCE_FILE, FUNCTION, __LINE__, MISMATCH, errorText.c_str(), handlerNumber(handler),
        handlerNumber(current));
    registeredHandler.store(current);
    return ERROR_INVALID_STATE;
}

std::wstring CLogger::GetErrorText(DWORD code) {
    wchar_t text[ERROR_TEXT_SIZE];
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, ERROR_TEXT_SIZE, nullptr);
    return std::wstring(text, length);
}

} // namespace Tembra
