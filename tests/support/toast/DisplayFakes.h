// A toast manager over fakes for the notifier's display flow: a fake shim, a handler factory that hands
// out handlers over fakes, and a bus that records what is published and keeps the activation handler.
#pragma once

#include "toast/ToastFakes.h"

#include "module/Common/ToastManager.h"
#include "module/Common/ToastManagerShim.h"

#include "foundation/platform/ProcessAPI.h"
#include "foundation/platform/WTSAPI.h"

#include <gmock/gmock.h>

#include <memory>
#include <mutex>

namespace tova::test {

class MockShim : public Ostrel::ToastManagerShim {
public:
    MockShim()
        : Ostrel::ToastManagerShim(nullptr, std::make_shared<::testing::NiceMock<MockSettings>>(),
                                   std::make_shared<::testing::NiceMock<MockImageLoader>>(),
                                   std::make_shared<::testing::NiceMock<MockToast>>()) {}
    MOCK_METHOD(bool, displayToast,
                (Ostrel::ToastUserData & userData, std::shared_ptr<Ostrel::ToastEventHandler> handler),
                (override));
    MOCK_METHOD(bool, saveMessageData, (const std::wstring& payload), (override));
    MOCK_METHOD(void, storeAlertSettings, (const std::wstring& sessionId, bool flag), (override));
    MOCK_METHOD(bool, removeMessageData, (const std::wstring& sessionId), (override));
};

// Hands out TestEventHandlers over the given fakes and remembers the last one and what it was made from.
class FakeHandlerFactory : public Ostrel::ToastEventHandlerFactory {
public:
    FakeHandlerFactory(std::shared_ptr<MockSettings> settings, std::shared_ptr<MockAnalytics> analytics,
                       std::shared_ptr<MockMessageBus> bus)
        : m_settings(std::move(settings)), m_analytics(std::move(analytics)), m_bus(std::move(bus)) {}

    std::shared_ptr<Ostrel::ToastEventHandler> create(const std::wstring& payload,
                                                      Ostrel::ToastUserData userData,
                                                      std::shared_ptr<Ostrel::SettingsManagerClient> settings,
                                                      std::shared_ptr<Ostrel::AnalyticsWrapper> analytics,
                                                      std::shared_ptr<Ostrel::MessageBus> bus) override {
        std::lock_guard<std::mutex> lock(m_lock);
        collaboratorsGiven = settings || analytics || bus;
        this->payload = payload;
        sessionId = userData.sessionId;
        handler =
            std::make_shared<TestEventHandler>(payload, std::move(userData), m_settings, m_analytics, m_bus);
        return handler;
    }

    std::mutex m_lock;
    bool collaboratorsGiven = false;
    std::wstring payload;
    std::wstring sessionId;
    std::shared_ptr<TestEventHandler> handler;

private:
    std::shared_ptr<MockSettings> m_settings;
    std::shared_ptr<MockAnalytics> m_analytics;
    std::shared_ptr<MockMessageBus> m_bus;
};

} // namespace tova::test
