// Shared pieces of the bus tests: a broker for the test's machine, and a way to know that every earlier
// delivery to a handle has arrived (deliveries to one handle keep the order in which the broker took them).
#pragma once

#include "module/status/ModuleStatus.h"
#include "ombrel/broker.h"
#include "ombrel/bus_endpoint.h"
#include "ombrel/testing/bus_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tova::test {

// Sets how long handles wait for the broker (OMBREL_CONNECT_TIMEOUT_MS, inherited by the programs a test
// starts) and restores the previous setting. Tests that expect the broker to answer give it plenty of
// time, so that a slow, loaded machine does not fail them.
class ConnectTimeout {
public:
    explicit ConnectTimeout(const char* milliseconds) {
        if (const char* old = std::getenv(ombrel::kEnvConnectTimeout))
            m_previous = old;
        if (milliseconds != nullptr)
            setenv(ombrel::kEnvConnectTimeout, milliseconds, 1);
        else
            unsetenv(ombrel::kEnvConnectTimeout);
    }
    ~ConnectTimeout() {
        if (m_previous)
            setenv(ombrel::kEnvConnectTimeout, m_previous->c_str(), 1);
        else
            unsetenv(ombrel::kEnvConnectTimeout);
    }
    ConnectTimeout(const ConnectTimeout&) = delete;
    ConnectTimeout& operator=(const ConnectTimeout&) = delete;

private:
    std::optional<std::string> m_previous;
};

inline constexpr const char* kGenerousConnect = "60000";

class BusTest : public ::testing::Test {
protected:
    ConnectTimeout patience{kGenerousConnect};
    std::unique_ptr<ombrel::Broker> broker = std::make_unique<ombrel::Broker>();
};

// Publishes a sentinel from `publisher` to `subscriber` (which must not have subscribed "sentinel" yet)
// and waits for it: afterwards every message `publisher` sent before has reached `subscriber`.
inline void flush(ombrel::testing::BusClient& publisher, ombrel::testing::BusClient& subscriber) {
    ombrel::testing::Inbox sentinel;
    std::uint32_t id = subscriber.collect(u"sentinel", sentinel);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(publisher.publish(u"sentinel", u""), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(sentinel.waitForCount(1));
    subscriber.unsubscribe(id);
}

inline std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

} // namespace tova::test
