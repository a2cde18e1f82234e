// The bus against a raw ZeroMQ relay of the same shape, in one process and one run:
// - request round trip: requester -> relay -> responder -> relay -> requester (two hops each way), over
//   ipc:// sockets in both cases; the bus adds its stamping, matching and dispatch threads;
// - publish throughput to one subscriber with 300-byte payloads (the bus's data is a 300-character ASCII
//   text: 300 bytes on the wire, as the texts travel in UTF-8).
// Each benchmark alternates the two kinds step by step, so that both meet the same load, and reports the
// medians of both and their ratio as counters.
// Run by hand: build/<dir>/suite/bus/bench_bus (see docs/bus.md for the figures and the goals).
#include "ombrel/broker.h"
#include "ombrel/bus_endpoint.h"
#include "ombrel/host_bus.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPayloadBytes = 300;
constexpr int kBatch = 10000;

const ombrel::HostBusFunctions& bus() {
    return *ombrel::hostBusFunctions();
}

// A counter that a benchmark thread waits on.
struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t count = 0;

    void bump() {
        {
            std::lock_guard guard(lock);
            ++count;
        }
        changed.notify_one();
    }
    void waitFor(std::uint64_t target) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return count >= target; });
    }
};

// ---- The bus ----

struct BusSide {
    ombrel::Broker broker;
    void* requester = nullptr;
    void* responder = nullptr;
    void* subscriber = nullptr;
    Signal replies;
    Signal delivered;

    static ombrel::Status echo(void* context, const ombrel::MessageHeader* header, const char16_t* name,
                               const char16_t* publisher, const char16_t* data) {
        auto* self = static_cast<BusSide*>(context);
        ombrel::MessageHeader reply = ombrel::replyHeaderFor(*header);
        return bus().publish(self->responder, &reply, name, publisher, data);
    }
    static ombrel::Status count(void* context, const ombrel::MessageHeader*, const char16_t*, const char16_t*,
                                const char16_t*) {
        static_cast<BusSide*>(context)->delivered.bump();
        return ombrel::kStatusSuccess;
    }
    static ombrel::Status onReply(void* context, std::uint64_t, const ombrel::MessageHeader*, const char16_t*,
                                  const char16_t*, const char16_t*, ombrel::Status) {
        static_cast<BusSide*>(context)->replies.bump();
        return ombrel::kStatusSuccess;
    }

    BusSide() {
        if (bus().createHandle(&requester) || bus().createHandle(&responder) ||
            bus().createHandle(&subscriber))
            std::abort();
        if (!bus().subscribe(responder, this, echo, u"bench.echo") ||
            !bus().subscribe(subscriber, this, count, u"bench.flow"))
            std::abort();
    }
    ~BusSide() {
        for (void* handle : {requester, responder, subscriber})
            bus().releaseHandle(handle);
    }
};

BusSide& busSide() {
    static BusSide side;
    return side;
}

// ---- The raw relay: one ROUTER that forwards [to][payload] from one peer as [from][payload] ----

zmq::context_t& context() {
    static zmq::context_t* instance = new zmq::context_t(1);
    return *instance;
}

zmq::socket_t dealer(const std::string& address, const char* id) {
    zmq::socket_t socket(context(), zmq::socket_type::dealer);
    socket.set(zmq::sockopt::routing_id, id);
    socket.set(zmq::sockopt::sndhwm, 0);
    socket.set(zmq::sockopt::rcvhwm, 0);
    socket.set(zmq::sockopt::linger, 0);
    socket.connect(address);
    return socket;
}

struct RawSide {
    std::string address =
        "ipc://" + (std::filesystem::path(std::getenv("WINCOMPAT_ROOT")) / "run" / "raw").string();
    std::thread relay, responder, subscriber;
    zmq::socket_t requester;
    zmq::socket_t publisher;
    Signal delivered;
    std::atomic<bool> subscriberReady = false;

    RawSide() {
        zmq::socket_t router(context(), zmq::socket_type::router);
        router.set(zmq::sockopt::router_mandatory, 1); // a peer not yet connected: dropped, not queued
        router.set(zmq::sockopt::sndhwm, 0);
        router.set(zmq::sockopt::rcvhwm, 0);
        router.set(zmq::sockopt::linger, 0);
        router.bind(address);
        relay = std::thread([this, router = std::move(router)]() mutable { forward(router); });
        responder = std::thread([this] { echo(); });
        subscriber = std::thread([this] { count(); });
        requester = dealer(address, "A");
        publisher = dealer(address, "P");
        // Both peers answer before the first timed message.
        for (;;) {
            send(requester, "B", "hello");
            zmq_pollitem_t item{requester.handle(), 0, ZMQ_POLLIN, 0};
            if (zmq::poll(&item, 1, std::chrono::milliseconds(100)) > 0)
                break;
        }
        zmq::message_t from, reply;
        (void)requester.recv(from);
        (void)requester.recv(reply);
        while (!subscriberReady) {
            send(publisher, "S", "hello");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static void send(zmq::socket_t& socket, const std::string& to, const std::string& payload) {
        socket.send(zmq::buffer(to), zmq::send_flags::sndmore);
        socket.send(zmq::buffer(payload), zmq::send_flags::none);
    }

    void forward(zmq::socket_t& router) {
        for (;;) {
            zmq::message_t from, to, payload;
            if (!router.recv(from) || !router.recv(to) || !router.recv(payload))
                return;
            if (to.to_string_view() == "stop")
                return;
            try {
                router.send(to, zmq::send_flags::sndmore);
                router.send(from, zmq::send_flags::sndmore);
                router.send(payload, zmq::send_flags::none);
            } catch (const zmq::error_t&) { // EHOSTUNREACH: not connected yet
            }
        }
    }
    void echo() {
        zmq::socket_t socket = dealer(address, "B");
        for (;;) {
            zmq::message_t from, payload;
            if (!socket.recv(from) || !socket.recv(payload) || payload.to_string_view() == "stop")
                return;
            socket.send(from, zmq::send_flags::sndmore);
            socket.send(payload, zmq::send_flags::none);
        }
    }
    void count() {
        zmq::socket_t socket = dealer(address, "S");
        for (;;) {
            zmq::message_t from, payload;
            if (!socket.recv(from) || !socket.recv(payload) || payload.to_string_view() == "stop")
                return;
            if (payload.size() == kPayloadBytes)
                delivered.bump();
            else
                subscriberReady = true;
        }
    }
    ~RawSide() {
        send(requester, "B", "stop");
        send(requester, "S", "stop");
        responder.join();
        subscriber.join();
        send(requester, "stop", "stop");
        relay.join();
    }
};

RawSide& rawSide() {
    static RawSide side;
    return side;
}

// One round trip of each kind.
void busRoundTrip(BusSide& side, const std::u16string& data, std::uint64_t& replies) {
    ombrel::MessageHeader header = ombrel::templateHeader();
    if (bus().request(side.requester, replies, &side, BusSide::onReply, &header, u"bench.echo", u"bench",
                      data.c_str(), 5000))
        std::abort();
    side.replies.waitFor(++replies);
}

void rawRoundTrip(RawSide& side, const std::string& payload) {
    RawSide::send(side.requester, "B", payload);
    zmq::message_t from, reply;
    if (!side.requester.recv(from) || !side.requester.recv(reply))
        std::abort();
}

// One batch of each kind: kBatch messages published, timed until the subscriber has them all.
void busBatch(BusSide& side, const std::u16string& data, std::uint64_t& delivered) {
    ombrel::MessageHeader header = ombrel::templateHeader();
    for (int i = 0; i < kBatch; ++i)
        if (bus().publish(side.subscriber, &header, u"bench.flow", u"bench", data.c_str()))
            std::abort();
    delivered += kBatch;
    side.delivered.waitFor(delivered);
}

void rawBatch(RawSide& side, const std::string& payload, std::uint64_t& delivered) {
    for (int i = 0; i < kBatch; ++i)
        RawSide::send(side.publisher, "S", payload);
    delivered += kBatch;
    side.delivered.waitFor(delivered);
}

using Clock = std::chrono::steady_clock;

template <class Step>
double timed(Step step) {
    auto started = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// The value below which `fraction` of the values lie.
double quantile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

double median(const std::vector<double>& values) {
    return quantile(values, 0.5);
}

// The two kinds alternate, so that both meet the same load on the machine; each round trip is timed on
// its own and the medians are compared.
void BM_RequestRoundTrip(benchmark::State& state) {
    BusSide& busSide_ = busSide();
    RawSide& rawSide_ = rawSide();
    std::u16string data(64, u'r');
    std::string payload(64, 'r');
    std::uint64_t replies = busSide_.replies.count;
    std::vector<double> busTimes, rawTimes;
    for (auto _ : state) {
        rawTimes.push_back(timed([&] { rawRoundTrip(rawSide_, payload); }));
        busTimes.push_back(timed([&] { busRoundTrip(busSide_, data, replies); }));
    }
    double raw = median(rawTimes), busMedian = median(busTimes);
    state.counters["raw_median_us"] = raw * 1e6;
    state.counters["bus_median_us"] = busMedian * 1e6;
    state.counters["bus_per_raw"] = busMedian / raw;
    // The fast end shows the cost without the machine's scheduling delays.
    state.counters["raw_p5_us"] = quantile(rawTimes, 0.05) * 1e6;
    state.counters["bus_p5_us"] = quantile(busTimes, 0.05) * 1e6;
}

void BM_PublishThroughput(benchmark::State& state) {
    BusSide& busSide_ = busSide();
    RawSide& rawSide_ = rawSide();
    std::u16string data(kPayloadBytes, u'p');
    std::string payload(kPayloadBytes, 'p');
    std::uint64_t busDelivered = busSide_.delivered.count, rawDelivered = rawSide_.delivered.count;
    std::vector<double> busRates, rawRates;
    for (auto _ : state) {
        rawRates.push_back(kBatch / timed([&] { rawBatch(rawSide_, payload, rawDelivered); }));
        busRates.push_back(kBatch / timed([&] { busBatch(busSide_, data, busDelivered); }));
    }
    double raw = median(rawRates), busMedian = median(busRates);
    state.counters["raw_msgs_per_s"] = raw;
    state.counters["bus_msgs_per_s"] = busMedian;
    state.counters["bus_per_raw"] = busMedian / raw;
}

BENCHMARK(BM_RequestRoundTrip)->UseRealTime()->MinTime(5.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublishThroughput)->UseRealTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// A fresh machine root for the run, removed at the end.
struct Machine {
    std::filesystem::path root;
    Machine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        setenv("WINCOMPAT_ROOT", pattern.c_str(), 1);
        std::filesystem::create_directories(root / "run");
    }
    ~Machine() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

} // namespace

int main(int argc, char** argv) {
    Machine machine;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
