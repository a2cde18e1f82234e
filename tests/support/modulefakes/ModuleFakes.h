// Fakes of the module object's collaborators, and a module object on the in-process loopback bus.
// Header-only; shared by the module's test programs.
#pragma once

#include "module/Common/ToastEventHandler.h"
#include "module/Common/ToastManager.h"
#include "module/Common/ToastManagerShim.h"
#include "module/Module/TovaModuleImpl.h"

#include "foundation/platform/ProcessAPI.h"
#include "foundation/platform/Util.h"
#include "foundation/platform/WTSAPI.h"
#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "bus/LoopbackBus.h"
#include "bus/Published.h"
#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tova::test {

// A bus that refuses everything; for collaborators that must be given a bus but never use it.
class NullBus : public Ostrel::MessageBus {
public:
    ModuleStatus publish(const std::shared_ptr<Ostrel::Message>&) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus publishEx(const std::shared_ptr<Ostrel::Message>&) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus requestAsync(const std::shared_ptr<Ostrel::Message>&, Ostrel::ReplyHandler,
                              const std::uint64_t&) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus request(const std::shared_ptr<Ostrel::Message>&, std::shared_ptr<Ostrel::Reply>&,
                         const std::uint64_t&) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus requestAsyncEx(const std::shared_ptr<Ostrel::Message>&, Ostrel::ReplyHandler,
                                const std::uint64_t&) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus requestEx(const std::shared_ptr<Ostrel::Message>&, std::shared_ptr<Ostrel::Reply>&,
                           const std::uint64_t&) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribe(const std::wstring&, const std::wstring&, Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribeNoAlias(const std::wstring&, Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribeInSession(const std::wstring&, const std::wstring&,
                                    Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribeInSessionNoAlias(const std::wstring&, Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribeFilter(const std::wstring&, const std::wstring&, Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribeFilterNoAlias(const std::wstring&, Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribeFilterInSession(const std::wstring&, const std::wstring&,
                                          Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus subscribeFilterInSessionNoAlias(const std::wstring&, Ostrel::MessageHandler) override {
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    ModuleStatus unsubscribe(const std::wstring&) override { return MODULE_STATUS_UNSUCCESSFUL; }
};

// Windows Runtime start and stop counted; the OS id as set.
class FakeUtil : public Ostrel::Util {
public:
    explicit FakeUtil(unsigned osId = 11) : osId(osId) {}
    HRESULT roInitialize() override {
        ++initialized;
        return S_OK;
    }
    void roUninitialize() override { ++uninitialized; }
    unsigned getOSVersionId() override { return osId; }

    unsigned osId;
    std::atomic<int> initialized{0};
    std::atomic<int> uninitialized{0};
};

// A settings manager in memory. Every call is recorded as "<operation> <name>" (set: "set <name>=<value>");
// names in `failing` make their calls fail.
class FakeSettings : public Ostrel::SettingsManagerClient {
public:
    FakeSettings() : Ostrel::SettingsManagerClient(std::make_shared<NullBus>()) {}

    bool setProperty(const std::wstring& name, const std::wstring& value,
                     const std::uint64_t& timeoutMs) override {
        std::lock_guard lock(m_lock);
        note(L"set " + name + L"=" + value, timeoutMs);
        if (failing.count(name) != 0)
            return false;
        values[name] = value;
        return true;
    }
    bool getProperty(const std::wstring& name, std::wstring& value, const std::uint64_t& timeoutMs) override {
        std::lock_guard lock(m_lock);
        note(L"get " + name, timeoutMs);
        auto found = values.find(name);
        if (failing.count(name) != 0 || found == values.end())
            return false;
        value = found->second;
        return true;
    }
    bool getPropertyBool(const std::wstring& name, bool& value, const std::uint64_t& timeoutMs) override {
        std::lock_guard lock(m_lock);
        note(L"getBool " + name, timeoutMs);
        auto found = values.find(name);
        if (failing.count(name) != 0 || found == values.end())
            return false;
        value = found->second == L"true";
        return true;
    }
    bool removeProperty(const std::wstring& name, const std::uint64_t& timeoutMs) override {
        std::lock_guard lock(m_lock);
        note(L"remove " + name, timeoutMs);
        if (failing.count(name) != 0 || values.erase(name) == 0)
            return false;
        return true;
    }

    std::vector<std::wstring> takeCalls() {
        std::lock_guard lock(m_lock);
        return std::exchange(calls, {});
    }

    std::map<std::wstring, std::wstring> values;
    std::set<std::wstring> failing;
    std::vector<std::wstring> calls;
    // The time-outs the calls were given.
    std::set<std::uint64_t> timeouts;

private:
    void note(std::wstring call, std::uint64_t timeoutMs) {
        calls.push_back(std::move(call));
        timeouts.insert(timeoutMs);
    }
    std::mutex m_lock;
};

// One telemetry event as it was handed over.
struct TelemetryEvent {
    std::wstring name;
    std::wstring data;
    Ostrel::AnalyticsWrapper::Dimensions dimensions;
};

class FakeAnalytics : public Ostrel::AnalyticsWrapper {
public:
    bool reportTelemetry(const std::wstring& eventName, const std::wstring& data,
                         Dimensions dimensions) override {
        std::lock_guard lock(m_lock);
        events.push_back({eventName, data, std::move(dimensions)});
        if (throws)
            throw std::runtime_error("telemetry went wrong");
        return true;
    }
    std::vector<TelemetryEvent> taken() {
        std::lock_guard lock(m_lock);
        return events;
    }

    bool throws = false;
    std::vector<TelemetryEvent> events;

private:
    std::mutex m_lock;
};

// A toast manager that records the requests it is given instead of starting the notifier or removing
// toasts; `onLaunch` and `onRemove`, when set, run inside the calls (on the job thread).
class FakeToastManager : public Ostrel::ToastManager {
public:
    FakeToastManager()
        : Ostrel::ToastManager(std::make_shared<NullBus>(), std::make_shared<FakeAnalytics>(),
                               std::make_shared<Ostrel::ToastEventHandlerFactory>(),
                               std::make_shared<Ostrel::ToastManagerShim>(std::make_shared<FakeUtil>(),
                                                                          std::make_shared<FakeSettings>(),
                                                                          nullptr, nullptr),
                               std::make_shared<Ostrel::ProcessAPI>(), std::make_shared<Ostrel::WTSAPI>()) {}

    bool launchNotificationProcess(std::shared_ptr<Ostrel::Message> message) override {
        record(L"launch", message);
        if (onLaunch)
            onLaunch(message);
        return true;
    }
    ModuleStatus removeToast(std::shared_ptr<Ostrel::Message> message) override {
        record(L"remove", message);
        if (onRemove)
            onRemove(message);
        return MODULE_STATUS_SUCCESS;
    }

    // "<launch|remove> <message data>" in the order the calls came.
    std::vector<std::wstring> calls() {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    // True when count calls came within the limit.
    bool waitForCalls(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [&] { return m_calls.size() >= count; });
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(m_lock);
        return m_threads;
    }

    std::function<void(std::shared_ptr<Ostrel::Message>)> onLaunch;
    std::function<void(std::shared_ptr<Ostrel::Message>)> onRemove;

private:
    void record(const wchar_t* operation, const std::shared_ptr<Ostrel::Message>& message) {
        {
            std::lock_guard lock(m_lock);
            m_calls.push_back(std::wstring(operation) + L" " + (message ? message->getData() : L"<none>"));
            m_threads.push_back(std::this_thread::get_id());
        }
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_calls;
    std::vector<std::thread::id> m_threads;
};

// A module object with fake collaborators, its bus client on the loopback bus, and a second client (the
// "product") that sends to it.
class ModuleFixture : public ::testing::Test {
protected:
    static constexpr const wchar_t* moduleName = L"TovaModule";

    void SetUp() override { capture.take(); }
    void TearDown() override {
        if (module)
            module->stop();
    }

    std::shared_ptr<Ostrel::MessageBusClient> makeClient() {
        auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(bus.openHandle(1), LoopbackBus::functions());
        return std::make_shared<Ostrel::MessageBusClient>(shim, nullptr);
    }

    // The module as the entry points leave it after InitializeModule: base initialised, then initialised.
    ModuleStatus initializeModule() {
        ModuleStatus status = module->baseInitialize(
            moduleName, L"second", {},
            std::make_shared<Ostrel::internal::ModuleManagerShim>(nullptr, nullptr), moduleBus);
        if (status != MODULE_STATUS_SUCCESS)
            return status;
        return module->initialize();
    }

    // What the product sends; the loopback bus delivers on this thread.
    ModuleStatus send(const std::wstring& name, const std::wstring& data) {
        return product->publish(Ostrel::Message::create(name, L"Product", data));
    }
    // The status the module's handler returned for the last delivery.
    ModuleStatus lastDeliveryStatus() const {
        auto deliveries = bus.deliveries();
        return deliveries.empty() ? 0xFFFFFFFFu : deliveries.back().status;
    }

    // What the module published (and only the module), in order.
    std::vector<Published> published() const {
        std::vector<Published> messages;
        for (const auto& call : bus.calls())
            if (call.entry == L"publish" && call.handle == m_moduleHandle)
                messages.push_back({call.name, call.publisher, call.data});
        return messages;
    }

    LogCapture& capture = LogCapture::install();
    LoopbackBus bus;
    std::shared_ptr<FakeUtil> util = std::make_shared<FakeUtil>();
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
    std::shared_ptr<FakeToastManager> toastManager = std::make_shared<FakeToastManager>();
    void* m_moduleHandle = bus.openHandle(1);
    std::shared_ptr<Ostrel::MessageBusClient> moduleBus = std::make_shared<Ostrel::MessageBusClient>(
        std::make_shared<Ostrel::MessageBusShimImpl>(m_moduleHandle, LoopbackBus::functions()), nullptr);
    std::shared_ptr<Ostrel::MessageBusClient> product = makeClient();
    std::shared_ptr<Ostrel::TovaModuleImpl> module =
        std::make_shared<Ostrel::TovaModuleImpl>(util, settings, analytics, toastManager);
};

// True when a line of the level, logged under the source "TovaModuleImpl", holds the text.
inline bool moduleLogged(const std::vector<LogRecord>& lines, unsigned level, const std::wstring& text) {
    for (const auto& line : lines)
        if (line.level == level && line.file == L"TovaModuleImpl" && line.text == text)
            return true;
    return false;
}

} // namespace tova::test
