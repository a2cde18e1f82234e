// Terminal-services sessions, answered from the machine description's session table.
#include "internal/process_objects.h"
#include "internal/process_state.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/process.h"
#include "wincompat/wts.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace wincompat {
namespace {

// The handle WTSOpenServerW gives for this machine (the only server there is).
struct LocalServer : KernelObject {};

HANDLE localServer() {
    static HANDLE handle = registerHandle(std::make_shared<LocalServer>());
    return handle;
}

bool isLocalServer(HANDLE server) {
    return server == WTS_CURRENT_SERVER_HANDLE || server == localServer();
}

std::optional<SessionEntry> findSession(DWORD id) {
    for (auto& session : machineDescription().sessions)
        if (session.id == id)
            return session;
    return std::nullopt;
}

// A block freed with WTSFreeMemory.
void* allocate(size_t bytes) {
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

BOOL returnText(const std::wstring& text, LPWSTR* buffer, DWORD* bytes) {
    size_t size = (text.size() + 1) * sizeof(wchar_t);
    auto* block = static_cast<wchar_t*>(allocate(size));
    if (block == nullptr)
        return FALSE;
    std::memcpy(block, text.c_str(), size);
    *buffer = block;
    if (bytes != nullptr)
        *bytes = static_cast<DWORD>(size);
    return TRUE;
}

BOOL returnNumber(DWORD value, LPWSTR* buffer, DWORD* bytes) {
    auto* block = static_cast<DWORD*>(allocate(sizeof(DWORD)));
    if (block == nullptr)
        return FALSE;
    *block = value;
    *buffer = reinterpret_cast<LPWSTR>(block);
    if (bytes != nullptr)
        *bytes = sizeof(DWORD);
    return TRUE;
}

} // namespace
} // namespace wincompat

HANDLE WINAPI WTSOpenServerW(LPWSTR serverName) {
    if (serverName == nullptr || *serverName == L'\0' ||
        wincompat::equalsIgnoreCase(serverName, L"localhost") || std::wstring_view(serverName) == L".")
        return wincompat::localServer();
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
}

BOOL WINAPI WTSEnumerateSessionsW(HANDLE server, DWORD reserved, DWORD version,
                                  PWTS_SESSION_INFOW* sessionInfo, DWORD* count) {
    if (sessionInfo == nullptr || count == nullptr || reserved != 0 || version != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!wincompat::isLocalServer(server)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto sessions = wincompat::machineDescription().sessions;
    // One block: the records in table order, then their station names.
    size_t bytes = sessions.size() * sizeof(WTS_SESSION_INFOW);
    for (const auto& session : sessions)
        bytes += (session.winStation.size() + 1) * sizeof(wchar_t);
    auto* records = static_cast<WTS_SESSION_INFOW*>(wincompat::allocate(bytes));
    if (records == nullptr)
        return FALSE;
    auto* text = reinterpret_cast<wchar_t*>(records + sessions.size());
    for (size_t i = 0; i < sessions.size(); ++i) {
        records[i].SessionId = sessions[i].id;
        records[i].State = static_cast<WTS_CONNECTSTATE_CLASS>(sessions[i].state);
        records[i].pWinStationName = text;
        std::memcpy(text, sessions[i].winStation.c_str(),
                    (sessions[i].winStation.size() + 1) * sizeof(wchar_t));
        text += sessions[i].winStation.size() + 1;
    }
    *sessionInfo = records;
    *count = static_cast<DWORD>(sessions.size());
    return TRUE;
}

void WINAPI WTSFreeMemory(PVOID memory) {
    std::free(memory);
}

BOOL WINAPI WTSQueryUserToken(ULONG sessionId, PHANDLE token) {
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only a service (session 0) holds the privilege this needs.
    if (wincompat::processSessionId() != 0) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    auto session = wincompat::findSession(sessionId);
    if (!session) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (session->user.empty()) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    *token = wincompat::registerHandle(std::make_shared<wincompat::TokenObject>(sessionId));
    return TRUE;
}

DWORD WINAPI WTSGetActiveConsoleSessionId() {
    for (const auto& session : wincompat::machineDescription().sessions)
        if (wincompat::equalsIgnoreCase(session.winStation, L"Console"))
            return session.id;
    return 0xFFFFFFFFu; // no session is attached to the console
}

BOOL WINAPI WTSQuerySessionInformationW(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass,
                                        LPWSTR* buffer, DWORD* bytesReturned) {
    if (buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!wincompat::isLocalServer(server)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (sessionId == WTS_CURRENT_SESSION)
        sessionId = wincompat::processSessionId();
    auto session = wincompat::findSession(sessionId);
    if (!session) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    switch (infoClass) {
    case WTSSessionId:
        return wincompat::returnNumber(session->id, buffer, bytesReturned);
    case WTSConnectState:
        return wincompat::returnNumber(static_cast<DWORD>(session->state), buffer, bytesReturned);
    case WTSUserName:
        return wincompat::returnText(session->user, buffer, bytesReturned);
    case WTSWinStationName:
        return wincompat::returnText(session->winStation, buffer, bytesReturned);
    case WTSDomainName:
    case WTSInitialProgram:
    case WTSApplicationName:
    case WTSWorkingDirectory:
    case WTSOEMId:
        return wincompat::returnText(L"", buffer, bytesReturned);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
