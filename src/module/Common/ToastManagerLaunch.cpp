// The module's start of the notifier program: one process per toast request, in the first active
// session, with the request as its one argument.
#include "module/Common/ToastManager.h"

#include "foundation/Logging/Log.h"
#include "foundation/config/PathHelpers.h"
#include "foundation/platform/ProcessAPI.h"
#include "foundation/platform/WTSAPI.h"
#include "messaging/json/JSONParser.h"
#include "messaging/message/Message.h"

#include <vector>

namespace Ostrel {

namespace {

const std::wstring windowsActionCenter = L"windows-action-center";
const std::wstring notifierFolder = L"$(FOLDERID_ProgramFilesCommon)\\Varnex\\TovaModule";
const std::wstring notifierProgram = L"\\TovaNotifications.exe";
wchar_t userDesktop[] = L"winsta0\\default";

// The notifier runs detached, without a window, outside the host's job, with the module's environment.
constexpr DWORD notifierCreationFlags = DETACHED_PROCESS | NORMAL_PRIORITY_CLASS |
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_BREAKAWAY_FROM_JOB |
                                        CREATE_NO_WINDOW;
static_assert(notifierCreationFlags == 0x09000428);

bool isOpenHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

bool ToastManager::launchNotificationProcess(std::shared_ptr<Message> message) {
    if (!message || !m_sessions || !m_process)
        return false;

    const std::wstring& request = message->getData();
    JSONParser parser;
    if (!parser.parse(request)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR, L"unable to parse message data. Returning");
        return false;
    }
    std::wstring viewerType;
    if (!parser.getString(L"viewer_type", viewerType)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse viewertype from message data. Returning");
        return false;
    }
    if (viewerType != windowsActionCenter) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"Viewer type is not windows action center. Ignoring message.");
        return false;
    }

    HANDLE token = INVALID_HANDLE_VALUE;
    DWORD lastError = 0;
    const auto launch = [&]() -> bool {
        DWORD sessionId = 0;
        if (!getActiveSession(sessionId)) {
            TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR, L"Failed to get active session.");
            return false;
        }
        if (!m_sessions->wtsQueryUserToken(sessionId, &token)) {
            lastError = m_sessions->getLastError();
            TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                        L"Failed to query user token. Error Code: %ld", static_cast<LONG>(lastError));
            return false;
        }

        STARTUPINFOW startupInfo{};
        startupInfo.cb = sizeof(startupInfo);
        startupInfo.lpDesktop = userDesktop;
        PROCESS_INFORMATION processInformation{};

        std::wstring quotedRequest;
        quoteCommandLineArgument(request, quotedRequest);

        std::wstring programPath = notifierFolder + notifierProgram;
        PathHelpers().expand(programPath);

        std::wstring commandLine;
        quoteCommandLineArgument(programPath, commandLine);
        commandLine += L" ";
        commandLine += quotedRequest;
        // CreateProcessAsUserW may write into the command line, so it gets a buffer of its own.
        std::vector<wchar_t> commandBuffer(commandLine.begin(), commandLine.end());
        commandBuffer.push_back(L'\0');

        if (!m_process->createProcessAsUser(token, nullptr, commandBuffer.data(), nullptr, nullptr, FALSE,
                                            notifierCreationFlags, nullptr, nullptr, &startupInfo,
                                            &processInformation)) {
            lastError = m_process->getLastError();
            TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                        L"Failed to launch user process. Error Code: %lu.", lastError);
            return false;
        }
        if (processInformation.hProcess != INVALID_HANDLE_VALUE)
            m_process->closeHandle(processInformation.hProcess);
        if (processInformation.hThread != INVALID_HANDLE_VALUE)
            m_process->closeHandle(processInformation.hThread);
        return true;
    };

    const bool launched = launch();
    if (!launched)
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to create process to launch tova toast.");
    if (isOpenHandle(token))
        m_process->closeHandle(token);
    return launched;
}

bool ToastManager::getActiveSession(DWORD& sessionId) {
    if (!m_sessions)
        return false;

    PWTS_SESSION_INFOW sessions = nullptr;
    DWORD count = 0;
    if (!m_sessions->wtsEnumerateSessions(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR, L"Failed to EnumerateSessions Error: %lu",
                    m_sessions->getLastError());
        return false;
    }

    bool found = false;
    for (DWORD i = 0; i < count; ++i) {
        if (sessions[i].State == WTSActive) {
            sessionId = sessions[i].SessionId;
            found = true;
            break;
        }
    }
    m_sessions->wtsFreeMemory(sessions);
    return found;
}

void ToastManager::quoteCommandLineArgument(const std::wstring& argument, std::wstring& commandLine) {
    commandLine.push_back(L'"');
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            // The closing quote follows: every backslash before it is doubled.
            commandLine.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            commandLine.append(backslashes * 2 + 1, L'\\');
            commandLine.push_back(*it);
        } else {
            commandLine.append(backslashes, L'\\');
            commandLine.push_back(*it);
        }
    }
    commandLine.push_back(L'"');
}

} // namespace Ostrel
