// The client side of the machine's notification service: requests (one ZeroMQ request socket per call, so
// any thread may call, a handler included), starting the service when none runs, and the process's event
// channel, whose thread raises the events of the process's toasts.
#include "internal/root.h"
#include "internal/text.h"
#include "internal/winrt_notifications.h"

#include "internal/zmq.h"
#include "internal/zmq_reconnect.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef WINCOMPAT_TOAST_SERVICE_PATH
#define WINCOMPAT_TOAST_SERVICE_PATH ""
#endif

namespace wincompat::notifications {

using winrt::hresult_error;
namespace Notifications = winrt::Windows::UI::Notifications;

namespace {

constexpr auto kReplyTimeout = std::chrono::seconds(15);
constexpr auto kPollSlice = std::chrono::milliseconds(100);
constexpr auto kStartGrace = std::chrono::seconds(2);
constexpr auto kWelcomeTimeout = std::chrono::seconds(15);

// The transport to the service; throws the service's "not active" error when the transport library is
// missing.
zmq::context_t& context() {
    // Never destroyed: the event thread serves until the process ends.
    static auto* instance = []() -> zmq::context_t* {
        try {
            return new zmq::context_t(1);
        } catch (const zmq::error_t&) {
            return nullptr;
        }
    }();
    if (instance == nullptr)
        throw hresult_error(kServiceNotActive, L"The notification service cannot be reached: its transport "
                                               L"library cannot be loaded.");
    return *instance;
}

std::string servicePath() {
    if (const char* path = std::getenv("WINCOMPAT_TOAST_SERVICE"); path != nullptr && *path != '\0')
        return path;
    return WINCOMPAT_TOAST_SERVICE_PATH;
}

void spawnService() {
    const std::string program = servicePath();
    const std::string log = (serviceFolder() / "service.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw hresult_error(kServiceNotActive,
                            L"The notification service cannot be started: " + fromUtf8(program) + L".");
    // The service usually outlives this process; while this one lives, it reaps it.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

// True when a service holds the lock of the machine's notification folder.
bool serviceRunning() {
    std::error_code ignored;
    std::filesystem::create_directories(serviceFolder(), ignored);
    const std::string lock = (serviceFolder() / "service.lock").string();
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw hresult_error(kServiceNotActive, L"The notification service's folder cannot be used.");
    const bool running = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd); // also releases the lock when this took it
    return running;
}

// Starts the service unless one runs; true when this started one.
bool ensureService() {
    if (serviceRunning())
        return false;
    spawnService();
    return true;
}

using ToastWeak = std::weak_ptr<Notifications::impl::ToastNotificationState>;

// The process's event channel.
struct EventChannel {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool welcomed = false;
    std::string routingId;
    std::uint64_t nextKey = 1;
    std::unordered_map<std::uint64_t, ToastWeak> routes;

    void serve();
    void dispatch(const std::vector<zmq::message_t>& parts);
};

EventChannel& channel() {
    static auto* instance = new EventChannel; // the thread uses it until the process ends
    return *instance;
}

void EventChannel::serve() {
    zmq::socket_t socket(context(), zmq::socket_type::dealer);
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::routing_id, routingId);
    paceReconnects(socket);
    socket.connect(eventAddress());
    socket.send(zmq::str_buffer("hello"), zmq::send_flags::none);
    for (;;) {
        std::vector<zmq::message_t> parts;
        try {
            if (!zmq::recv_multipart(socket, std::back_inserter(parts)))
                continue;
        } catch (const zmq::error_t&) {
            continue;
        }
        if (parts.empty())
            continue;
        if (parts[0].to_string_view() == "welcome") {
            std::lock_guard lock(mutex);
            welcomed = true;
            changed.notify_all();
            continue;
        }
        dispatch(parts);
    }
}

void EventChannel::dispatch(const std::vector<zmq::message_t>& parts) {
    if (parts.size() < 3)
        return;
    const std::string kind = parts[0].to_string();
    std::uint64_t key = 0;
    std::int64_t value = 0;
    try {
        key = std::stoull(parts[1].to_string());
        value = std::stoll(parts[2].to_string());
    } catch (const std::exception&) {
        return;
    }
    std::shared_ptr<Notifications::impl::ToastNotificationState> toast;
    {
        std::lock_guard lock(mutex);
        auto route = routes.find(key);
        if (route == routes.end())
            return;
        toast = route->second.lock();
        routes.erase(route); // a toast ends with its one event
    }
    if (!toast)
        return;
    if (kind == "dismissed")
        Notifications::impl::raiseDismissed(toast, static_cast<Notifications::ToastDismissalReason>(value));
    else if (kind == "failed")
        Notifications::impl::raiseFailed(toast, static_cast<std::int32_t>(value));
}

// The error code of an "error" reply: the HRESULT's 32 bits in unsigned decimal.
bool readErrorCode(std::string_view text, HRESULT& code) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() || error != std::errc())
        return false;
    code = static_cast<HRESULT>(value);
    return true;
}

// A reply that the service would not send: the call fails as one whose service sent bad data.
hresult_error badReply(const std::wstring& why) {
    return hresult_error(kBadServiceData,
                         L"The stub received bad data: the notification service's reply is damaged (" + why +
                             L").");
}

} // namespace

Frames request(const Frames& frames) {
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    std::vector<zmq::message_t> replyParts;
    while (replyParts.empty()) {
        const auto sent = std::chrono::steady_clock::now();
        const bool started = ensureService();
        zmq::socket_t socket(context(), zmq::socket_type::req);
        socket.set(zmq::sockopt::linger, 0);
        paceReconnects(socket);
        socket.connect(requestAddress());
        std::vector<zmq::const_buffer> parts;
        for (const std::string& frame : frames)
            parts.push_back(zmq::buffer(frame));
        zmq::send_multipart(socket, parts);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                throw hresult_error(kServiceNotActive, L"The notification service does not answer.");
            zmq::pollitem_t item{socket.handle(), 0, ZMQ_POLLIN, 0};
            if (zmq::poll(&item, 1, kPollSlice) != 0) {
                (void)zmq::recv_multipart(socket, std::back_inserter(replyParts));
                break;
            }
            // A service that ended before it took the request (it ends only when idle) never answers:
            // ask again. A service takes its lock before it listens, so without a lock holder nobody
            // took the request.
            if ((!started || now - sent > kStartGrace) && !serviceRunning())
                break;
        }
    }
    Frames reply;
    for (const auto& part : replyParts)
        reply.push_back(part.to_string());
    if (reply.empty())
        throw hresult_error(E_UNEXPECTED);
    if (reply[0] == "error") {
        HRESULT code = E_FAIL;
        if (reply.size() > 1 && !readErrorCode(reply[1], code))
            throw badReply(L"its error code is no number");
        throw hresult_error(code, reply.size() > 2 ? fromUtf8(reply[2]) : std::wstring{});
    }
    if (reply[0] != "ok")
        throw badReply(L"it is neither an answer nor an error");
    return reply;
}

void endService() {
    if (!serviceRunning())
        return;
    request({"end"});
    // The service holds its lock until its process ends: taking it waits for that.
    const std::string lock = (serviceFolder() / "service.lock").string();
    const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    close(fd); // releases it
}

std::vector<ToastRecord> replyRecords(const Frames& reply) {
    try {
        return parseRecords(reply, 1);
    } catch (const std::invalid_argument&) {
        throw badReply(L"a toast record is damaged");
    }
}

std::string ownerChannel() {
    EventChannel& events = channel();
    std::unique_lock lock(events.mutex);
    if (!events.started) {
        (void)context(); // the event thread needs the transport: its absence is this call's failure
        ensureService();
        events.routingId = "o" + std::to_string(getpid()) + "-" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        events.started = true;
        std::thread([&events] { events.serve(); }).detach();
    }
    if (!events.changed.wait_for(lock, kWelcomeTimeout, [&] { return events.welcomed; }))
        throw hresult_error(kServiceNotActive, L"The notification service does not answer.");
    return events.routingId;
}

std::uint64_t routeEvents(const ToastWeak& toast) {
    EventChannel& events = channel();
    std::lock_guard lock(events.mutex);
    std::erase_if(events.routes, [](const auto& route) { return route.second.expired(); });
    const std::uint64_t key = events.nextKey++;
    events.routes.emplace(key, toast);
    return key;
}

void dropRoute(std::uint64_t key) {
    EventChannel& events = channel();
    std::lock_guard lock(events.mutex);
    events.routes.erase(key);
}

} // namespace wincompat::notifications
