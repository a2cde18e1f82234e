// How a socket paced by paceReconnects (the bus's handles, the notification service's client) tries again
// to reach a server that is not there: the intervals that ZeroMQ reports for its tries double from the first
// up to the ceiling, and a connection that succeeds starts the next series from the first interval.
#include "test_machine.h"

#include <zmq.hpp>

#include "internal/zmq_reconnect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using wincompat::kReconnectCeiling;
using wincompat::kReconnectFirst;

enum class Happened { Retried, Connected, Disconnected };

struct Event {
    Happened what;
    int interval = 0; // of a retry, in milliseconds
};

// The events of one socket, as its monitor reports them.
class SocketEvents : public zmq::monitor_t {
public:
    SocketEvents(zmq::socket_t& socket) {
        init(socket, "inproc://reconnect-test-monitor",
             ZMQ_EVENT_CONNECT_RETRIED | ZMQ_EVENT_CONNECTED | ZMQ_EVENT_DISCONNECTED);
    }
    // The next event, or nothing once `limit` passed without one.
    std::optional<Event> next(std::chrono::steady_clock::duration limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_events.empty() && std::chrono::steady_clock::now() < deadline)
            check_event(100);
        if (m_events.empty())
            return std::nullopt;
        Event event = m_events.front();
        m_events.pop_front();
        return event;
    }
    // The next event of kind `what`, skipping others.
    std::optional<Event> nextOf(Happened what, std::chrono::steady_clock::duration limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (auto event = next(deadline - std::chrono::steady_clock::now()))
            if (event->what == what)
                return event;
        return std::nullopt;
    }

private:
    void on_event_connect_retried(const zmq_event_t& event, const char*) override {
        m_events.push_back({Happened::Retried, event.value});
    }
    void on_event_connected(const zmq_event_t&, const char*) override {
        m_events.push_back({Happened::Connected});
    }
    void on_event_disconnected(const zmq_event_t&, const char*) override {
        m_events.push_back({Happened::Disconnected});
    }

    std::deque<Event> m_events;
};

// Expects the next `count` tries to follow the series from its start: the n-th waits the first interval
// doubled n times, at most the ceiling, plus ZeroMQ's random addition of less than the first interval.
void expectTriesFromTheStart(SocketEvents& events, int count) {
    int expected = static_cast<int>(kReconnectFirst.count());
    for (int n = 0; n < count; ++n) {
        auto retried = events.next(30s);
        ASSERT_TRUE(retried) << "try " << n;
        ASSERT_EQ(retried->what, Happened::Retried) << "try " << n;
        EXPECT_GE(retried->interval, expected) << "try " << n;
        EXPECT_LT(retried->interval, expected + kReconnectFirst.count()) << "try " << n;
        expected = std::min(2 * expected, static_cast<int>(kReconnectCeiling.count()));
    }
}

TEST(BusReconnect, IntervalsGrowToTheCeilingAndStartAgainAfterAConnection) {
    const auto path = tova::test::testMachineRoot() / "run" / "reconnect-test";
    std::filesystem::create_directories(path.parent_path());
    const std::string address = "ipc://" + path.string();
    zmq::context_t context;
    zmq::socket_t client(context, zmq::socket_type::dealer);
    client.set(zmq::sockopt::linger, 0);
    wincompat::paceReconnects(client);
    SocketEvents events(client);
    client.connect(address); // nobody listens

    // 20, 40, 80, 160, 320, 640 ms, then the ceiling, twice.
    expectTriesFromTheStart(events, 8);

    {
        zmq::socket_t server(context, zmq::socket_type::router);
        server.set(zmq::sockopt::linger, 0);
        server.bind(address);
        ASSERT_TRUE(events.nextOf(Happened::Connected, 30s));
    } // the server goes away again
    ASSERT_TRUE(events.nextOf(Happened::Disconnected, 30s));
    expectTriesFromTheStart(events, 3);
}

} // namespace
