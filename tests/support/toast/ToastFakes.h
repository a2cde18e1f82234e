// Fakes of the toast engine's collaborators: the Windows toast, the image loader, the settings manager,
// the telemetry wrapper and the bus (which records what is published).
#pragma once

#include <atomic>
#include <optional>

#include "module/Common/ImageLoader.h"
#include "module/Common/Toast.h"
#include "module/Common/ToastEventHandler.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/MessageBus.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "bus/MockMessageBus.h"
#include "bus/Published.h"

#include <gmock/gmock.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace tova::test {

class MockToast : public Dravik::Toast {
public:
    MOCK_METHOD(bool, createToastNotifier, (ToastNotifier & notifier, const std::wstring& applicationId),
                (override));
    MOCK_METHOD(bool, isNotificationEnabled, (const ToastNotifier& notifier), (override));
    MOCK_METHOD(bool, loadXML, (const std::wstring& xml), (override));
    MOCK_METHOD(bool, setSuppressPopup, (bool suppress), (override));
    MOCK_METHOD(bool, setGroup, (const std::wstring& group), (override));
    MOCK_METHOD(bool, setTag, (const std::wstring& tag), (override));
    MOCK_METHOD(bool, setExpirationTime, (std::int32_t seconds), (override));
    MOCK_METHOD(bool, setToastDismissalHandler, (const DismissedHandler& handler), (override));
    MOCK_METHOD(bool, setToastFailureHandler, (const FailedHandler& handler), (override));
    MOCK_METHOD(bool, show, (const ToastNotifier& notifier), (override));
    MOCK_METHOD(std::wstring, contentXml, (), (override));
};

class MockImageLoader : public Dravik::ImageLoader {
public:
    MOCK_METHOD(bool, getXMLWithLocalImg, (std::wstring & xml), (override));
};

class MockAnalytics : public Ostrel::AnalyticsWrapper {
public:
    MOCK_METHOD(bool, reportTelemetry,
                (const std::wstring& eventName, const std::wstring& data, Dimensions dimensions), (override));
};

// The settings manager's typed operations that the toast engine uses. Made over a bus that is never used.
class MockSettings : public Ostrel::SettingsManagerClient {
public:
    MockSettings() : Ostrel::SettingsManagerClient(std::make_shared<::testing::NiceMock<MockMessageBus>>()) {}
    MOCK_METHOD(bool, getProperty,
                (const std::wstring& name, std::wstring& value, const std::uint64_t& timeoutMs), (override));
    MOCK_METHOD(bool, setProperty,
                (const std::wstring& name, const std::wstring& value, const std::uint64_t& timeoutMs),
                (override));
    MOCK_METHOD(bool, setPropertyBool, (const std::wstring& name, bool value, const std::uint64_t& timeoutMs),
                (override));
    MOCK_METHOD(bool, removeProperty, (const std::wstring& name, const std::uint64_t& timeoutMs), (override));
};

// Records what a MockMessageBus is asked to publish (safe from any thread); publish answers with status.
class PublishRecorder {
public:
    void attach(MockMessageBus& bus, ModuleStatus status = MODULE_STATUS_SUCCESS) {
        ON_CALL(bus, publish(::testing::_))
            .WillByDefault([this, status](const std::shared_ptr<Ostrel::Message>& message) {
                std::lock_guard<std::mutex> lock(m_lock);
                if (message)
                    m_published.push_back({message->getName(), message->getPublisher(), message->getData()});
                return status;
            });
    }
    std::vector<Published> published() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_published;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Published> m_published;
};

// An event handler whose removal from the notification history is a recorded stand-in.
class TestEventHandler : public Ostrel::ToastEventHandler {
public:
    using Ostrel::ToastEventHandler::ToastEventHandler;

    bool removeResult = true;
    std::vector<std::pair<std::wstring, std::wstring>> removals;
    // What the history says of the toast (empty: unknown).
    std::atomic<int> inHistory{-1}; // -1 unknown, 0 gone, 1 there

protected:
    bool removeFromHistory(const std::wstring& tag, const std::wstring& group) override {
        removals.emplace_back(tag, group);
        return removeResult;
    }
    std::optional<bool> isInHistory() override {
        const int value = inHistory.load();
        if (value < 0)
            return std::nullopt;
        return value == 1;
    }
};

} // namespace tova::test
