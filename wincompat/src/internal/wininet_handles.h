// The table of WinInet handles: session and URL handles are WinInet's own (the kernel's CloseHandle does
// not know them). A handle's object lives until it is closed and no call is using it any more.
#pragma once

#include "internal/wininet_transfer.h"

#include "wincompat/wininet.h"

#include <memory>

namespace wincompat::wininet {

HINTERNET addSession(std::shared_ptr<SessionSettings> session);
HINTERNET addTransfer(std::shared_ptr<Transfer> transfer);
// The object of a handle, or null with *error ERROR_INVALID_HANDLE (unknown or closed handle) or
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE (a handle of the other kind).
std::shared_ptr<SessionSettings> findSession(HINTERNET handle, DWORD* error);
std::shared_ptr<Transfer> findTransfer(HINTERNET handle, DWORD* error);
// Removes a handle; false when it is unknown.
bool removeHandle(HINTERNET handle);

} // namespace wincompat::wininet
