// Process and token calls of the platform behind a replaceable object.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel {

// Each operation forwards its arguments unchanged to one platform call and returns its result.
class ProcessAPI {
public:
    ProcessAPI() = default;
    ProcessAPI(const ProcessAPI&) = delete;
    ProcessAPI& operator=(const ProcessAPI&) = delete;
    virtual ~ProcessAPI() = default;

    virtual DWORD getCurrentProcessId();
    virtual DWORD getProcessId(HANDLE process);
    virtual BOOL processIdToSessionId(DWORD processId, DWORD* sessionId);
    virtual DWORD wtsGetActiveConsoleSessionId();
    virtual HANDLE getCurrentProcess();
    // CreateProcessAsUserW without an application name and without a current folder.
    virtual BOOL createProcessAsUserWithCommandLine(HANDLE token, LPWSTR commandLine,
                                                    LPSECURITY_ATTRIBUTES processAttributes,
                                                    LPSECURITY_ATTRIBUTES threadAttributes,
                                                    BOOL inheritHandles, DWORD creationFlags,
                                                    LPVOID environment, LPSTARTUPINFOW startupInfo,
                                                    LPPROCESS_INFORMATION processInformation);
    virtual BOOL createProcessAsUser(HANDLE token, LPCWSTR applicationName, LPWSTR commandLine,
                                     LPSECURITY_ATTRIBUTES processAttributes,
                                     LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                     DWORD creationFlags, LPVOID environment, LPCWSTR currentFolder,
                                     LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
    virtual BOOL openProcessToken(HANDLE process, DWORD access, PHANDLE token);
    virtual BOOL adjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState,
                                       DWORD bufferLength, PTOKEN_PRIVILEGES previousState,
                                       PDWORD returnLength);
    virtual BOOL lookupPrivilegeValue(LPCWSTR systemName, LPCWSTR name, PLUID luid);
    virtual BOOL getExitCodeProcess(HANDLE process, LPDWORD exitCode);
    virtual BOOL terminateProcess(HANDLE process, UINT exitCode);
    virtual BOOL closeHandle(HANDLE handle);
    virtual DWORD getLastError();
    virtual DWORD waitForSingleObject(HANDLE handle, DWORD milliseconds);
    virtual HANDLE openProcess(DWORD access, BOOL inheritHandle, DWORD processId);
    virtual HANDLE createToolhelp32Snapshot(DWORD flags, DWORD processId);
    virtual BOOL process32First(HANDLE snapshot, LPPROCESSENTRY32W entry);
    virtual BOOL process32Next(HANDLE snapshot, LPPROCESSENTRY32W entry);
};

} // namespace Ostrel
