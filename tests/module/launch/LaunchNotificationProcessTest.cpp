// The module's start of the notifier: the request checks, the session and token, the command line and
// flags handed to CreateProcessAsUserW, the handles it closes, and every failure's log lines.
#include "LaunchFakes.h"

#include "foundation/config/PathHelpers.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using ::testing::StrictMock;
using tova::test::LogCapture;
using tova::test::LogRecord;
using tova::test::SessionList;

const std::wstring kRequest = LR"({"viewer_type":"windows-action-center","viewer_payload":{"tag":"t"}})";
HANDLE const kToken = reinterpret_cast<HANDLE>(0x7001);
HANDLE const kProcess = reinterpret_cast<HANDLE>(0x7002);
HANDLE const kThread = reinterpret_cast<HANDLE>(0x7003);

// What the manager handed to CreateProcessAsUserW.
struct LaunchCall {
    HANDLE token = nullptr;
    bool applicationNameNull = false;
    std::wstring commandLine;
    bool securityNull = false;
    BOOL inheritHandles = TRUE;
    DWORD flags = 0;
    bool environmentNull = false;
    bool folderNull = false;
    DWORD startupSize = 0;
    std::wstring desktop;
};

class LaunchTest : public ::testing::Test {
protected:
    tova::test::IdleCollaborators idle;
    std::shared_ptr<NiceMock<tova::test::MockProcessAPI>> process =
        std::make_shared<NiceMock<tova::test::MockProcessAPI>>();
    std::shared_ptr<NiceMock<tova::test::MockWTSAPI>> sessions =
        std::make_shared<NiceMock<tova::test::MockWTSAPI>>();
    std::shared_ptr<Ostrel::ToastManager> manager;
    SessionList list{{0, WTSDisconnected}, {1, WTSActive}};
    std::vector<ULONG> tokenSessions;
    std::vector<HANDLE> closed;
    std::vector<LaunchCall> launches;
    std::vector<LogRecord> lines;

    void SetUp() override {
        LogCapture::install().take();
        manager = idle.makeManager(process, sessions);
        ON_CALL(*sessions, wtsEnumerateSessions(_, _, _, _, _))
            .WillByDefault(Invoke([this](HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW* out, DWORD* count) {
                *out = list.records.data();
                *count = static_cast<DWORD>(list.records.size());
                return TRUE;
            }));
        ON_CALL(*sessions, wtsQueryUserToken(_, _)).WillByDefault(Invoke([this](ULONG id, PHANDLE token) {
            tokenSessions.push_back(id);
            *token = kToken;
            return TRUE;
        }));
        ON_CALL(*process, closeHandle(_)).WillByDefault(Invoke([this](HANDLE handle) {
            closed.push_back(handle);
            return TRUE;
        }));
        ON_CALL(*process, createProcessAsUser(_, _, _, _, _, _, _, _, _, _, _))
            .WillByDefault(
                Invoke([this](HANDLE token, LPCWSTR application, LPWSTR commandLine,
                              LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                              BOOL inherit, DWORD flags, LPVOID environment, LPCWSTR folder,
                              LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
                    LaunchCall call;
                    call.token = token;
                    call.applicationNameNull = application == nullptr;
                    call.commandLine = commandLine;
                    call.securityNull = processAttributes == nullptr && threadAttributes == nullptr;
                    call.inheritHandles = inherit;
                    call.flags = flags;
                    call.environmentNull = environment == nullptr;
                    call.folderNull = folder == nullptr;
                    call.startupSize = startup->cb;
                    call.desktop = startup->lpDesktop != nullptr ? startup->lpDesktop : L"(null)";
                    launches.push_back(call);
                    info->hProcess = kProcess;
                    info->hThread = kThread;
                    return TRUE;
                }));
    }

    bool launch(const std::wstring& request) {
        bool result = manager->launchNotificationProcess(tova::test::messageWithData(request));
        lines = LogCapture::install().take();
        return result;
    }

    // The Error lines of the launch, in order.
    std::vector<std::wstring> errors() const {
        std::vector<std::wstring> texts;
        for (const LogRecord& line : lines)
            if (line.level == ETWLogging::LOG_LEVEL_ERROR)
                texts.push_back(line.text);
        return texts;
    }
};

std::wstring notifierPath() {
    std::wstring path = L"$(FOLDERID_ProgramFilesCommon)\\Varnex\\TovaModule\\TovaNotifications.exe";
    Ostrel::PathHelpers().expand(path);
    return path;
}

TEST_F(LaunchTest, StartsTheNotifierInTheFirstActiveSessionWithTheRequestAsItsArgument) {
    ASSERT_TRUE(launch(kRequest));

    EXPECT_EQ(tokenSessions, std::vector<ULONG>{1});
    ASSERT_EQ(launches.size(), 1u);
    const LaunchCall& call = launches[0];
    EXPECT_EQ(call.token, kToken);
    EXPECT_TRUE(call.applicationNameNull);
    EXPECT_EQ(call.commandLine,
              L"\"" + notifierPath() + L"\" " +
                  LR"("{\"viewer_type\":\"windows-action-center\",\"viewer_payload\":{\"tag\":\"t\"}}")");
    EXPECT_TRUE(call.securityNull);
    EXPECT_EQ(call.inheritHandles, FALSE);
    EXPECT_EQ(call.flags, 0x09000428u);
    EXPECT_TRUE(call.environmentNull);
    EXPECT_TRUE(call.folderNull);
    EXPECT_EQ(call.startupSize, sizeof(STARTUPINFOW));
    EXPECT_EQ(call.desktop, L"winsta0\\default");
    // Process, then thread, then the user token; nothing is waited for.
    EXPECT_EQ(closed, (std::vector<HANDLE>{kProcess, kThread, kToken}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(LaunchTest, TheNotifierPathIsTheCommonProgramFilesFolderOfTheMachine) {
    const std::wstring path = notifierPath();
    EXPECT_NE(path.find(L"Common Files\\Varnex\\TovaModule\\TovaNotifications.exe"), std::wstring::npos)
        << path;
    EXPECT_EQ(path.find(L"$("), std::wstring::npos) << path;
    ASSERT_TRUE(launch(kRequest));
    // The blank in "Common Files" stays inside the quoted program path.
    EXPECT_EQ(launches[0].commandLine.rfind(L"\"" + path + L"\" \"", 0), 0u);
}

TEST_F(LaunchTest, RefusesRequestsThatAreNotForTheActionCenter) {
    struct Case {
        std::wstring request;
        std::wstring error;
    };
    const std::vector<Case> cases = {
        {L"not json", L"unable to parse message data. Returning"},
        {LR"(["windows-action-center"])", L"unable to parse message data. Returning"},
        {LR"({"viewer_payload":{}})", L"unable to parse viewertype from message data. Returning"},
        {LR"({"viewer_type":5})", L"unable to parse viewertype from message data. Returning"},
        {LR"({"viewer_type":"Windows-Action-Center"})",
         L"Viewer type is not windows action center. Ignoring message."},
        {LR"({"viewer_type":"windows-action-center "})",
         L"Viewer type is not windows action center. Ignoring message."},
        {LR"({"viewer_type":"tray"})", L"Viewer type is not windows action center. Ignoring message."},
    };
    EXPECT_CALL(*sessions, wtsEnumerateSessions(_, _, _, _, _)).Times(0);
    for (const Case& c : cases) {
        EXPECT_FALSE(launch(c.request)) << c.request;
        EXPECT_EQ(errors(), std::vector<std::wstring>{c.error}) << c.request;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().file, L"ToastManager");
        EXPECT_EQ(lines.back().function, L"Ostrel::ToastManager::launchNotificationProcess");
    }
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(closed.empty());
}

TEST_F(LaunchTest, AnEmptyMessageDoesNothing) {
    EXPECT_FALSE(manager->launchNotificationProcess(nullptr));
    EXPECT_TRUE(LogCapture::install().take().empty());
}

TEST_F(LaunchTest, WithoutAnActiveSessionNothingStarts) {
    list = SessionList{{0, WTSDisconnected}, {2, WTSConnected}, {3, WTSListen}};
    EXPECT_CALL(*sessions, wtsFreeMemory(list.records.data()));
    EXPECT_FALSE(launch(kRequest));
    EXPECT_TRUE(tokenSessions.empty());
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(closed.empty()); // the token was never taken
    EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Failed to get active session.",
                                                   L"Failed to create process to launch tova toast."}));
}

TEST_F(LaunchTest, AFailedSessionListIsLoggedWithItsError) {
    ON_CALL(*sessions, wtsEnumerateSessions(_, _, _, _, _)).WillByDefault(Return(FALSE));
    ON_CALL(*sessions, getLastError()).WillByDefault(Return(5));
    EXPECT_CALL(*sessions, wtsFreeMemory(_)).Times(0);
    EXPECT_FALSE(launch(kRequest));
    EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Failed to EnumerateSessions Error: 5",
                                                   L"Failed to get active session.",
                                                   L"Failed to create process to launch tova toast."}));
    EXPECT_EQ(lines[0].function, L"Ostrel::ToastManager::getActiveSession");
}

TEST_F(LaunchTest, AMissingUserTokenIsLoggedWithItsError) {
    ON_CALL(*sessions, wtsQueryUserToken(_, _)).WillByDefault(Return(FALSE));
    ON_CALL(*sessions, getLastError()).WillByDefault(Return(1008));
    EXPECT_FALSE(launch(kRequest));
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Failed to query user token. Error Code: 1008",
                                                   L"Failed to create process to launch tova toast."}));
}

TEST_F(LaunchTest, AProcessThatCannotStartIsLoggedAndItsTokenClosed) {
    ON_CALL(*process, createProcessAsUser(_, _, _, _, _, _, _, _, _, _, _)).WillByDefault(Return(FALSE));
    ON_CALL(*process, getLastError()).WillByDefault(Return(2));
    EXPECT_FALSE(launch(kRequest));
    EXPECT_EQ(closed, std::vector<HANDLE>{kToken});
    EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Failed to launch user process. Error Code: 2.",
                                                   L"Failed to create process to launch tova toast."}));
}

TEST_F(LaunchTest, InvalidHandlesAreNotClosed) {
    ON_CALL(*sessions, wtsQueryUserToken(_, _))
        .WillByDefault(DoAll(SetArgPointee<1>(INVALID_HANDLE_VALUE), Return(TRUE)));
    ON_CALL(*process, createProcessAsUser(_, _, _, _, _, _, _, _, _, _, _))
        .WillByDefault(Invoke([](HANDLE, LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                 DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
            info->hProcess = INVALID_HANDLE_VALUE;
            info->hThread = kThread;
            return TRUE;
        }));
    EXPECT_TRUE(launch(kRequest));
    EXPECT_EQ(closed, std::vector<HANDLE>{kThread});
}

class ActiveSessionTest : public LaunchTest {};

TEST_F(ActiveSessionTest, TheFirstActiveSessionInListOrderWins) {
    struct Case {
        SessionList list;
        bool found;
        DWORD id;
    };
    std::vector<Case> cases;
    cases.push_back({SessionList{{0, WTSDisconnected}, {1, WTSActive}}, true, 1});
    // A remote session listed before the console is taken: the console is not preferred.
    cases.push_back({SessionList{{0, WTSListen}, {4, WTSActive}, {1, WTSActive}}, true, 4});
    cases.push_back({SessionList{{7, WTSActive}}, true, 7});
    cases.push_back({SessionList{{0, WTSDisconnected}, {1, WTSDisconnected}}, false, 99});
    cases.push_back({SessionList{}, false, 99});
    for (Case& c : cases) {
        list = c.list;
        EXPECT_CALL(*sessions, wtsFreeMemory(list.records.data())).Times(1);
        EXPECT_CALL(*sessions, wtsEnumerateSessions(WTS_CURRENT_SERVER_HANDLE, 0u, 1u, _, _));
        DWORD id = 99;
        EXPECT_EQ(manager->getActiveSession(id), c.found);
        EXPECT_EQ(id, c.id);
        ::testing::Mock::VerifyAndClearExpectations(sessions.get());
    }
}

} // namespace
