// The base of the Windows Runtime projection: errors and the clock.
#include "wincompat/winrt/base.h"

#include "internal/system_messages.h"

#include "wincompat/sysinfo.h"

namespace winrt {

// The message is the system's text for the code when the lookup finds one; otherwise m_message is
// left as constructed.
hresult_error::hresult_error(hresult code) : m_code(code) {
    if (const wchar_t* text = wincompat::systemMessageText(static_cast<DWORD>(code.value)))
        m_message = text;
}

// Only negative values, whose failure bit is set, throw; zero and positive success codes return.
void check_hresult(hresult code) {
    if (code.value < 0)
        throw hresult_error(code);
}

// An empty message falls back to the system text that the one-argument constructor looks up.
void throw_hresult(hresult code, hstring message) {
    if (message.empty())
        throw hresult_error(code);
    throw hresult_error(code, std::move(message));
}

clock::time_point clock::now() noexcept {
    FILETIME time{};
    GetSystemTimePreciseAsFileTime(&time);
    return from_file_time(time);
}

namespace impl {
void throw_null_object() {
    throw hresult_error(E_POINTER);
}
void throw_no_interface() {
    throw hresult_error(E_NOINTERFACE);
}
} // namespace impl

} // namespace winrt
