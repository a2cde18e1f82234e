// Reaching the broker: createHandle fails when no broker answers in time, one broker per socket, a handle
// can be released after its broker went away or restarted, a handle whose broker is gone tries again only
// rarely, and an idle handle's threads sleep.
#include "bus/bus_test_helpers.h"

#include "ombrel/bus_endpoint.h"
#include "test_machine.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tova::test;
using namespace std::chrono_literals;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;

std::set<std::string> threadsOfThisProcess() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// The threads of this process whose name starts with `prefix`.
std::set<std::string> threadsNamed(std::string_view prefix) {
    std::set<std::string> ids;
    for (const std::string& id : threadsOfThisProcess()) {
        std::ifstream comm("/proc/self/task/" + id + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with(prefix))
            ids.insert(id);
    }
    return ids;
}

// How often the threads gave up the processor of their own accord: each wake-up from a wait counts one.
long voluntarySwitches(const std::set<std::string>& threads) {
    long total = 0;
    for (const std::string& id : threads) {
        std::ifstream status("/proc/self/task/" + id + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// Listens on the broker's socket without ever answering, as a broker starved of CPU does; -1 on failure.
int listenOnBusSocket() {
    std::filesystem::create_directories(ombrel::busSocketPath().parent_path());
    std::filesystem::remove(ombrel::busSocketPath());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, ombrel::busSocketPath().c_str(), sizeof(address.sun_path) - 1);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 16) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

TEST(BusConnect, CreateHandleFailsWhenNoBrokerAnswers) {
    const auto& table = *ombrel::hostBusFunctions();
    for (const char* setting : {"300", static_cast<const char*>(nullptr)}) { // nothing set: 2000 ms
        ConnectTimeout timeout(setting);
        void* handle = reinterpret_cast<void*>(0x1);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(table.createHandle(&handle), MODULE_STATUS_UNSUCCESSFUL);
        EXPECT_EQ(handle, nullptr);
        EXPECT_GE(std::chrono::steady_clock::now() - started, setting ? 300ms : 2000ms);
    }
}

TEST(BusConnect, AStaleSocketFileIsNoBroker) {
    std::filesystem::create_directories(ombrel::busSocketPath().parent_path());
    std::ofstream(ombrel::busSocketPath()) << "left over";
    {
        ConnectTimeout timeout("300");
        BusClient client;
        EXPECT_EQ(client.status(), MODULE_STATUS_UNSUCCESSFUL);
    }
    // A broker takes the place over.
    ConnectTimeout timeout(kGenerousConnect);
    ombrel::Broker broker;
    BusClient again;
    EXPECT_EQ(again.status(), MODULE_STATUS_SUCCESS);
}

TEST(BusConnect, ABrokerThatListensIsWaitedForBeyondTheConnectTimeOut) {
    ConnectTimeout timeout("300");
    const int listener = listenOnBusSocket();
    ASSERT_GE(listener, 0);

    auto client = std::async(std::launch::async, [] { return std::make_unique<BusClient>(); });
    EXPECT_EQ(client.wait_for(1500ms), std::future_status::timeout) << "gave up on a listening broker";
    // The broker takes the socket's name over while the first listener still listens, so a look between
    // the two never finds the socket silent.
    ombrel::Broker broker;
    close(listener);
    ASSERT_EQ(client.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(client.get()->status(), MODULE_STATUS_SUCCESS);
}

// A broker that restarts leaves the socket silent for a moment: a look that falls into that moment alone
// does not end the wait; only a silence as long as the connect time-out does.
TEST(BusConnect, ASilenceShorterThanTheConnectTimeOutIsWaitedThrough) {
    ConnectTimeout timeout("900");
    const int listener = listenOnBusSocket();
    ASSERT_GE(listener, 0);

    auto client = std::async(std::launch::async, [] { return std::make_unique<BusClient>(); });
    ASSERT_EQ(client.wait_for(1300ms), std::future_status::timeout);
    // Longer than one look's interval, so at least one look finds nobody.
    close(listener);
    std::filesystem::remove(ombrel::busSocketPath());
    std::this_thread::sleep_for(650ms);
    ombrel::Broker broker;
    ASSERT_EQ(client.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(client.get()->status(), MODULE_STATUS_SUCCESS);
}

TEST(BusConnect, OneBrokerServesASocket) {
    ConnectTimeout timeout(kGenerousConnect);
    auto first = std::make_unique<ombrel::Broker>();
    EXPECT_THROW(ombrel::Broker second, std::runtime_error);
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(ombrel::busSocketPath()));
    ombrel::Broker third;
    BusClient client;
    EXPECT_EQ(client.status(), MODULE_STATUS_SUCCESS);
}

TEST(BusConnect, AHandleIsReleasedAfterItsBrokerWentAway) {
    Inbox inbox;
    auto broker = std::make_unique<ombrel::Broker>();
    std::optional<ConnectTimeout> timeout(kGenerousConnect);
    BusClient client;
    ASSERT_EQ(client.status(), MODULE_STATUS_SUCCESS);
    ASSERT_NE(client.collect(u"topic", inbox), 0u);
    broker.reset();
    timeout.emplace("300");
    EXPECT_EQ(client.collect(u"other", inbox), 0u); // no broker acknowledges it
    EXPECT_EQ(client.release(), MODULE_STATUS_SUCCESS);
}

// A handle whose broker restarted says goodbye to a broker that never knew it. That broker answers too, so
// the release ends once the handle's sockets have found it, instead of waiting the minute that a broker
// that listens is given to answer.
TEST(BusConnect, AHandleIsReleasedAtOnceAfterItsBrokerRestarted) {
    ConnectTimeout timeout(kGenerousConnect);
    Inbox inbox;
    auto broker = std::make_unique<ombrel::Broker>();
    BusClient client;
    ASSERT_EQ(client.status(), MODULE_STATUS_SUCCESS);
    ASSERT_NE(client.collect(u"topic", inbox), 0u);
    ASSERT_EQ(client.publish(u"topic", u"before"), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(inbox.waitForCount(1));
    broker.reset();
    broker = std::make_unique<ombrel::Broker>();

    auto released = std::async(std::launch::async, [&client] { return client.release(); });
    ASSERT_EQ(released.wait_for(20s), std::future_status::ready)
        << "waited for the answer of a broker that listens";
    EXPECT_EQ(released.get(), MODULE_STATUS_SUCCESS);
    BusClient later; // the new broker serves on
    EXPECT_EQ(later.status(), MODULE_STATUS_SUCCESS);
}

// A handle whose broker is gone leaves it: its sends are refused, and its sockets stop trying to reach a
// broker, so ZeroMQ's I/O thread comes to rest. Trying every 20 ms woke it about 150 times a second; even
// trying once a second, three sockets leave no quiet stretch of two seconds.
TEST(BusConnect, AHandleWhoseBrokerIsGoneStopsTrying) {
    ConnectTimeout timeout(kGenerousConnect);
    auto broker = std::make_unique<ombrel::Broker>();
    BusClient client;
    ASSERT_EQ(client.status(), MODULE_STATUS_SUCCESS);
    broker.reset();

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (client.publish(u"topic", u"nobody") == MODULE_STATUS_SUCCESS) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the handle did not see its broker go";
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(client.subscribe(u"topic", [](const auto&) { return MODULE_STATUS_SUCCESS; }), 0u);
    const auto io = threadsNamed("ZMQbg/IO");
    ASSERT_FALSE(io.empty());
    for (long woken = -1; woken != 0;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "still woken " << woken << " times in 2 s";
        const long switches = voluntarySwitches(io);
        std::this_thread::sleep_for(2s);
        woken = voluntarySwitches(io) - switches;
    }
}

TEST(BusConnect, AnIdleHandleSleepsUntilAMessageComes) {
    ConnectTimeout timeout(kGenerousConnect);
    ombrel::Broker broker;
    BusClient publisher;
    ASSERT_EQ(publisher.status(), MODULE_STATUS_SUCCESS);
    const auto before = threadsOfThisProcess();
    Inbox inbox;
    BusClient idle;
    ASSERT_EQ(idle.status(), MODULE_STATUS_SUCCESS);
    ASSERT_NE(idle.collect(u"topic", inbox), 0u);
    std::set<std::string> handleThreads;
    for (const std::string& id : threadsOfThisProcess())
        if (!before.contains(id))
            handleThreads.insert(id);
    ASSERT_GE(handleThreads.size(), 2u); // its delivery and reply threads

    // Once the handle settled (its sockets' last hand-shake commands taken), a thread that looked around
    // on a timer would wake several times a second; these wake for nothing.
    std::this_thread::sleep_for(200ms);
    const long switches = voluntarySwitches(handleThreads);
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(voluntarySwitches(handleThreads) - switches, 0);

    ASSERT_EQ(publisher.publish(u"topic", u"wake"), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(inbox.all()[0].data, u"wake");
}

TEST(BusConnect, BrokersOfTwoSocketsAreSeparate) {
    ConnectTimeout timeout(kGenerousConnect);
    auto other = tova::test::testMachineRoot() / "run" / "elsewhere";
    ombrel::Broker elsewhere(other);
    EXPECT_EQ(elsewhere.socketPath(), other);
    EXPECT_TRUE(std::filesystem::exists(other));
    ombrel::Broker machine; // the machine's own socket is still free
    BusClient client;
    EXPECT_EQ(client.status(), MODULE_STATUS_SUCCESS);
}

} // namespace
