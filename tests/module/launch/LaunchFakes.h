// Fakes of the process and session calls, and a toast manager whose other collaborators stay idle: the bus
// is a loopback bus of the test process, so no bus library is loaded.
#pragma once

#include "bus/LoopbackBus.h"
#include "foundation/platform/ProcessAPI.h"
#include "foundation/platform/Util.h"
#include "foundation/platform/WTSAPI.h"
#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/Message.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "messaging/settings/SettingsManagerClient.h"
#include "module/Common/ImageLoader.h"
#include "module/Common/Toast.h"
#include "module/Common/ToastEventHandler.h"
#include "module/Common/ToastManager.h"
#include "module/Common/ToastManagerShim.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace tova::test {

class MockProcessAPI : public Ostrel::ProcessAPI {
public:
    MOCK_METHOD(BOOL, createProcessAsUser,
                (HANDLE, LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                 LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION),
                (override));
    MOCK_METHOD(BOOL, closeHandle, (HANDLE), (override));
    MOCK_METHOD(DWORD, getLastError, (), (override));
};

class MockWTSAPI : public Ostrel::WTSAPI {
public:
    MOCK_METHOD(BOOL, wtsQueryUserToken, (ULONG, PHANDLE), (override));
    MOCK_METHOD(BOOL, wtsEnumerateSessions, (HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW*, DWORD*), (override));
    MOCK_METHOD(void, wtsFreeMemory, (PVOID), (override));
    MOCK_METHOD(DWORD, getLastError, (), (override));
};

// The collaborators that the module's operations do not use, built without the host's bus library.
struct IdleCollaborators {
    LoopbackBus loopback;
    std::shared_ptr<Ostrel::MessageBusClient> bus;
    std::shared_ptr<Ostrel::ToastManagerShim> shim;

    IdleCollaborators() {
        bus = std::make_shared<Ostrel::MessageBusClient>(
            std::make_shared<Ostrel::MessageBusShimImpl>(loopback.openHandle(1), loopback.functions()),
            nullptr);
        shim = std::make_shared<Ostrel::ToastManagerShim>(
            std::make_shared<Ostrel::Util>(), std::make_shared<Ostrel::SettingsManagerClient>(bus),
            std::make_shared<Dravik::ImageLoader>(), std::make_shared<Dravik::Toast>());
    }

    template <typename Manager = Ostrel::ToastManager>
    std::shared_ptr<Manager> makeManager(std::shared_ptr<Ostrel::ProcessAPI> process,
                                         std::shared_ptr<Ostrel::WTSAPI> sessions) {
        return std::make_shared<Manager>(bus, std::make_shared<Ostrel::AnalyticsWrapper>(),
                                         std::make_shared<Ostrel::ToastEventHandlerFactory>(), shim,
                                         std::move(process), std::move(sessions));
    }
};

inline std::shared_ptr<Ostrel::Message> messageWithData(const std::wstring& data) {
    return Ostrel::Message::create(L"messaging.message.processed", L"test", data);
}

// A session list as WTSEnumerateSessionsW hands it out: one block freed by wtsFreeMemory.
struct SessionList {
    std::vector<WTS_SESSION_INFOW> records;

    SessionList(std::initializer_list<std::pair<DWORD, WTS_CONNECTSTATE_CLASS>> sessions) {
        for (const auto& [id, state] : sessions) {
            WTS_SESSION_INFOW record{};
            record.SessionId = id;
            record.State = state;
            records.push_back(record);
        }
    }
};

} // namespace tova::test
