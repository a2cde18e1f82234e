#include "connection.h"

#include "internal/process_state.h"
#include "internal/zmq_reconnect.h"
#include "ombrel/bus_endpoint.h"
#include "received_message.h"
#include "routing_id.h"
#include "utf8.h"
#include "zmq_context.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace ombrel {

using wire::Command;
using wire::Op;
using wire::Role;
using Clock = std::chrono::steady_clock;

// The wake signal: an eventfd that the dispatch threads poll beside their socket. Written once when the
// handle ends and never read, so it stays readable and wakes both threads, and any later poll, at once.
class WakeSignal {
public:
    WakeSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    ~WakeSignal() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void raise() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(m_fd, &one, sizeof(one));
    }

private:
    int m_fd;
};

// One of a handle's sockets and what reports the end of its connection to the broker. Over a local socket
// a connection ends only when the broker does; the handle then leaves: it closes the socket, which would
// otherwise go on trying to reach a broker that could not know the handle.
struct Connection::WatchedSocket {
    zmq::socket_t socket;
    zmq::socket_t ends;  // receives the socket's monitor events (only the end of its connection)
    bool ending = false; // the end was seen: the socket is closed once what it received is taken

    WatchedSocket() = default;
    WatchedSocket(const WatchedSocket&) = delete;
    WatchedSocket& operator=(const WatchedSocket&) = delete;
    ~WatchedSocket() { close(); }
    // Closes the socket, its monitor first: an event with nowhere to go would block the I/O thread.
    void close() {
        if (socket) {
            zmq_socket_monitor(socket.handle(), nullptr, 0);
            socket.close();
        }
        ends.close();
    }
};

struct Connection::Sockets {
    WatchedSocket control;
    WatchedSocket delivery;
    WatchedSocket replies;
    WakeSignal wake;
};

namespace {

// How long messages sent just before a release may still take to leave.
constexpr std::chrono::milliseconds kControlLinger(2000);
// How long a broker that listens may take to answer a handle's hand-shake or a subscription. A broker that
// listens is alive, only starved of CPU on a loaded machine; this bounds a broker that hangs.
constexpr std::chrono::milliseconds kAnswerLimit(60000);
// How often a wait for the broker's answer looks whether a broker still listens.
constexpr std::chrono::milliseconds kListenCheck(500);

// Whether a process listens on the broker's socket: a plain connection attempt, closed at once. The
// kernel accepts it into the listen queue even while the broker's thread waits for a processor; a socket
// file that nobody listens on (a broker that died) or no file refuses it. A full listen queue (a busy
// broker) counts as listening.
bool brokerListens(const std::filesystem::path& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true; // cannot tell: keep waiting within the bound
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof(address.sun_path) - 1));
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error != ECONNREFUSED && error != ENOENT && error != ENOTDIR;
}

// Paces a wait for the broker: it ends once the looks have found nobody listening for a silence limit,
// counted from the first look of that silence, or after kAnswerLimit. slice() is how long to poll before
// looking again.
class BrokerPatience {
public:
    // Waiting for a broker that may not have started yet (or died): the silence limit is connectTimeout(),
    // counted from the start. One look that misses (a broker restarting, caught between removing the old
    // socket file and binding the new one) is not a silence by itself.
    explicit BrokerPatience(std::filesystem::path socket)
        : m_socket(std::move(socket)), m_start(Clock::now()), m_silentSince(m_start),
          m_noBrokerLimit(connectTimeout()) {}
    // Waiting for the answer to a goodbye: the first look that finds nobody ends it, since nothing can
    // then deliver what is still queued.
    static BrokerPatience untilFirstSilence(std::filesystem::path socket) {
        BrokerPatience patience(std::move(socket));
        patience.m_silentSince.reset();
        patience.m_noBrokerLimit = std::chrono::milliseconds(0);
        return patience;
    }
    std::chrono::milliseconds slice() const {
        const auto now = Clock::now();
        auto next = std::min(m_start + std::max(kAnswerLimit, m_noBrokerLimit), now + kListenCheck);
        if (m_silentSince)
            next = std::min(next, *m_silentSince + m_noBrokerLimit);
        return std::clamp(std::chrono::ceil<std::chrono::milliseconds>(next - now),
                          std::chrono::milliseconds(0), kListenCheck);
    }
    // After a slice passed without the answer: false once it is time to give up.
    bool keepWaiting() {
        const auto now = Clock::now();
        if (now - m_start >= std::max(kAnswerLimit, m_noBrokerLimit))
            return false;
        if (brokerListens(m_socket)) {
            m_silentSince.reset();
            return true;
        }
        if (!m_silentSince)
            m_silentSince = now;
        return now - *m_silentSince < m_noBrokerLimit;
    }

private:
    std::filesystem::path m_socket;
    Clock::time_point m_start;
    std::optional<Clock::time_point> m_silentSince; // the first look that found nobody, or the start
    std::chrono::milliseconds m_noBrokerLimit;
};

std::span<const std::byte> bytesOf(const zmq::message_t& message) {
    return {static_cast<const std::byte*>(message.data()), message.size()};
}

std::uint64_t newToken() {
    std::random_device random;
    std::uint64_t token = 0;
    while (token == 0)
        token = (std::uint64_t(random()) << 32) ^ random();
    return token;
}

zmq::socket_t makeSocket(std::optional<RoutingId> id, std::chrono::milliseconds linger) {
    zmq::socket_t socket(zmqContext(), zmq::socket_type::dealer);
    socket.set(zmq::sockopt::sndhwm, 0);
    socket.set(zmq::sockopt::rcvhwm, 0);
    socket.set(zmq::sockopt::linger, static_cast<int>(linger.count()));
    wincompat::paceReconnects(socket);
    if (id)
        socket.set(zmq::sockopt::routing_id, zmq::const_buffer(id->data(), id->size()));
    return socket;
}

// Has the end of `watched`'s connection reported on its `ends` socket, from now on.
bool watchEnd(Connection::WatchedSocket& watched, const std::string& monitorAddress) {
    if (zmq_socket_monitor(watched.socket.handle(), monitorAddress.c_str(), ZMQ_EVENT_DISCONNECTED) != 0)
        return false;
    watched.ends = zmq::socket_t(zmqContext(), zmq::socket_type::pair);
    watched.ends.set(zmq::sockopt::linger, 0);
    watched.ends.connect(monitorAddress);
    return true;
}

// Queues a command (and a body). Never blocks: a socket connected to the broker, or trying to, queues
// without limit; one that has left the broker (closed) refuses.
bool sendCommand(zmq::socket_t& socket, const Command& command, zmq::message_t* body = nullptr) {
    if (!socket)
        return false;
    auto frame = wire::encodeCommand(command);
    try {
        if (!socket.send(zmq::const_buffer(frame.data(), frame.size()),
                         body != nullptr ? zmq::send_flags::sndmore | zmq::send_flags::dontwait
                                         : zmq::send_flags::dontwait))
            return false;
        if (body != nullptr)
            socket.send(*body, zmq::send_flags::none); // the same queue took the first part
        return true;
    } catch (const zmq::error_t&) {
        return false;
    }
}

// Takes the events waiting on a socket's `ends`; true when one of them is the connection's end.
bool takeConnectionEnds(zmq::socket_t& ends) {
    bool ended = false;
    for (;;) {
        zmq::message_t event;
        try {
            if (!ends.recv(event, zmq::recv_flags::dontwait))
                return ended;
            std::uint16_t id = 0;
            if (event.size() >= sizeof(id)) {
                std::memcpy(&id, event.data(), sizeof(id));
                ended = ended || id == ZMQ_EVENT_DISCONNECTED;
            }
            while (event.more()) { // the endpoint
                zmq::message_t part;
                (void)ends.recv(part);
                event = std::move(part);
            }
        } catch (const zmq::error_t& error) {
            if (error.num() != EINTR)
                return ended;
        }
    }
}

// Receives one message (a command frame and an optional body). Nothing when none is waiting (dontwait).
std::optional<wire::DecodedCommand> receive(zmq::socket_t& socket, zmq::message_t& command,
                                            zmq::message_t& body, bool& hasBody,
                                            zmq::recv_flags flags = zmq::recv_flags::none) {
    hasBody = false;
    if (!socket.recv(command, flags))
        return std::nullopt;
    bool more = command.more();
    if (more) {
        (void)socket.recv(body);
        hasBody = true;
        more = body.more();
    }
    while (more) { // not ours: dropped
        zmq::message_t extra;
        (void)socket.recv(extra);
        more = extra.more();
    }
    return wire::decodeCommand(bytesOf(command));
}

// Waits on the control socket for the broker's answer that `isAnswer` accepts, while `patience` lets it
// and the handle's broker is not known to be gone; other messages there (answers that came too late for
// an earlier wait) are dropped. The answer's status, or nothing.
template <class IsAnswer>
std::optional<Status> awaitAnswer(zmq::socket_t& control, BrokerPatience& patience,
                                  const std::atomic<bool>& brokerGone, IsAnswer isAnswer) {
    for (;;) {
        zmq_pollitem_t item{control.handle(), 0, ZMQ_POLLIN, 0};
        try {
            if (zmq::poll(&item, 1, patience.slice()) == 0) {
                if (brokerGone || !patience.keepWaiting())
                    return std::nullopt;
                continue;
            }
            zmq::message_t reply, body;
            bool hasBody = false;
            auto decoded = receive(control, reply, body, hasBody);
            if (decoded && isAnswer(decoded->command))
                return decoded->command.status;
        } catch (const zmq::error_t& error) {
            if (error.num() != EINTR)
                return std::nullopt;
        }
    }
}

// Waits for the Welcome of each socket while a broker listens (see BrokerPatience).
bool awaitWelcomes(Connection::Sockets& sockets, BrokerPatience& patience) {
    zmq::socket_t* all[3] = {&sockets.control.socket, &sockets.delivery.socket, &sockets.replies.socket};
    bool welcomed[3] = {};
    while (!(welcomed[0] && welcomed[1] && welcomed[2])) {
        zmq_pollitem_t items[3];
        for (int i = 0; i < 3; ++i)
            items[i] = {all[i]->handle(), 0, ZMQ_POLLIN, 0};
        try {
            if (zmq::poll(items, 3, patience.slice()) == 0) {
                if (!patience.keepWaiting())
                    return false;
                continue;
            }
        } catch (const zmq::error_t& error) {
            if (error.num() == EINTR)
                continue;
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            if (!(items[i].revents & ZMQ_POLLIN))
                continue;
            zmq::message_t command, body;
            bool hasBody = false;
            auto decoded = receive(*all[i], command, body, hasBody);
            if (!decoded || decoded->command.op != Op::Welcome)
                continue;
            if (decoded->command.status != kStatusSuccess)
                return false;
            welcomed[i] = true;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<Connection> Connection::open() {
    std::filesystem::path socketPath;
    std::string address;
    try {
        socketPath = busSocketPath();
        address = ipcAddress(socketPath);
    } catch (const std::exception&) {
        return nullptr;
    }
    BrokerPatience patience(socketPath);
    std::uint64_t token = newToken();
    auto sockets = std::make_unique<Sockets>();
    if (!sockets->wake.valid())
        return nullptr;
    sockets->control.socket = makeSocket(std::nullopt, kControlLinger);
    sockets->delivery.socket = makeSocket(routingId(Role::Delivery, token), std::chrono::milliseconds(0));
    sockets->replies.socket = makeSocket(routingId(Role::Replies, token), std::chrono::milliseconds(0));

    Command attach{};
    attach.op = Op::Attach;
    attach.token = token;
    attach.pid = static_cast<std::uint32_t>(getpid());
    attach.session = wincompat::processSessionId();
    attach.id = wire::kProtocolVersion;
    const std::pair<WatchedSocket*, Role> roles[3] = {{&sockets->control, Role::Control},
                                                      {&sockets->delivery, Role::Delivery},
                                                      {&sockets->replies, Role::Replies}};
    try {
        for (const auto& [watched, role] : roles) {
            const std::string ends =
                "inproc://ombrel-" + std::to_string(token) + "-" + std::to_string(static_cast<int>(role));
            if (!watchEnd(*watched, ends))
                return nullptr;
            watched->socket.connect(address);
            attach.role = static_cast<std::uint8_t>(role);
            sendCommand(watched->socket, attach);
        }
    } catch (const zmq::error_t&) {
        return nullptr;
    }
    if (!awaitWelcomes(*sockets, patience)) {
        Command bye{};
        bye.op = Op::Bye;
        bye.token = token;
        sockets->control.socket.set(zmq::sockopt::linger, 0);
        sendCommand(sockets->control.socket, bye);
        return nullptr;
    }
    // A connection that ended while the handle connected was to a broker that did not welcome it.
    for (const auto& [watched, role] : roles)
        takeConnectionEnds(watched->ends);
    std::shared_ptr<Connection> connection(new Connection(token, std::move(socketPath), std::move(sockets)));
    connection->start();
    return connection;
}

Connection::Connection(std::uint64_t token, std::filesystem::path socketPath,
                       std::unique_ptr<Sockets> sockets)
    : m_token(token), m_socketPath(std::move(socketPath)), m_sockets(std::move(sockets)) {}

Connection::~Connection() {
    m_stopping = true;
    m_sockets->wake.raise();
    for (std::thread* thread : {&m_deliveryThread, &m_replyThread}) {
        if (!thread->joinable())
            continue;
        if (thread->get_id() == std::this_thread::get_id())
            thread->detach();
        else
            thread->join();
    }
}

void Connection::start() {
    m_deliveryThread =
        std::thread([self = shared_from_this()] { self->dispatchLoop(self->m_sockets->delivery, true); });
    m_replyThread =
        std::thread([self = shared_from_this()] { self->dispatchLoop(self->m_sockets->replies, false); });
    m_deliveryId = m_deliveryThread.get_id();
    m_replyId = m_replyThread.get_id();
}

Status Connection::publish(const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                           const char16_t* data, bool ex) {
    Command command{};
    command.op = Op::Publish;
    command.ex = ex;
    return sendMessage(command, header, name, publisher, data);
}

Status Connection::request(std::uint64_t requestIndex, void* context, HostReplyCallback callback,
                           const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                           const char16_t* data, std::uint64_t timeoutMs, bool ex) {
    if (callback == nullptr)
        return kStatusInvalidParameter;
    Command command{};
    command.op = Op::Request;
    command.ex = ex;
    command.timeoutMs = timeoutMs;
    {
        std::lock_guard lock(m_stateLock);
        if (m_closed)
            return kStatusInvalidHandle;
        command.key = m_nextRequest++;
        m_pending.emplace(command.key, PendingRequest{requestIndex, context, callback});
    }
    Status status = sendMessage(command, header, name, publisher, data);
    if (status != kStatusSuccess) {
        std::lock_guard lock(m_stateLock);
        m_pending.erase(command.key);
    }
    return status;
}

Status Connection::sendMessage(const Command& command, const MessageHeader* header, const char16_t* name,
                               const char16_t* publisher, const char16_t* data) {
    std::u16string_view texts[3] = {name ? name : u"", publisher ? publisher : u"", data ? data : u""};
    if (texts[0].size() > wire::kMaxNameLength)
        return kStatusInvalidParameter;
    zmq::message_t body(wire::bodySize(texts[0], texts[1], texts[2]));
    wire::writeBody(static_cast<std::byte*>(body.data()), header, texts[0], texts[1], texts[2]);
    Command stamped = command;
    stamped.token = m_token;
    std::lock_guard lock(m_controlLock);
    return sendCommand(m_sockets->control.socket, stamped, &body) ? kStatusSuccess : kStatusUnsuccessful;
}

std::uint32_t Connection::subscribe(void* context, HostMessageCallback callback, const char16_t* text,
                                    wire::SubscriptionKind kind) {
    if (callback == nullptr || text == nullptr)
        return 0;
    std::u16string_view name(text);
    if (name.size() > wire::kMaxNameLength)
        return 0;
    Command command{};
    command.op = Op::Subscribe;
    command.token = m_token;
    command.kind = static_cast<std::uint8_t>(kind);
    {
        std::lock_guard lock(m_stateLock);
        if (m_closed)
            return 0;
        command.id = m_nextSubscription++;
        if (m_nextSubscription == 0)
            m_nextSubscription = 1;
        m_subscriptions.emplace(command.id, Subscription{context, callback});
    }

    std::optional<Status> acknowledged;
    {
        std::lock_guard lock(m_controlLock);
        command.key = ++m_sequence;
        zmq::message_t nameFrame(utf8Length(name));
        writeUtf8(name, static_cast<char*>(nameFrame.data()));
        BrokerPatience patience(m_socketPath);
        zmq::socket_t& control = m_sockets->control.socket;
        if (sendCommand(control, command, &nameFrame)) {
            acknowledged = awaitAnswer(control, patience, m_brokerGone, [&](const Command& answer) {
                return answer.op == Op::SubscribeAck && answer.key == command.key;
            });
        }
        if (!acknowledged) { // the broker may still take it: withdraw it there too
            Command withdraw{};
            withdraw.op = Op::Unsubscribe;
            withdraw.token = m_token;
            withdraw.id = command.id;
            sendCommand(control, withdraw);
        }
    }
    if (acknowledged == kStatusSuccess)
        return command.id;
    std::unique_lock lock(m_stateLock);
    m_subscriptions.erase(command.id);
    awaitDelivery(lock, command.id);
    return 0;
}

void Connection::awaitDelivery(std::unique_lock<std::mutex>& lock, std::uint32_t id) {
    if (std::this_thread::get_id() != m_deliveryId)
        m_callbackEnded.wait(lock, [&] { return m_delivering != id; });
}

Status Connection::unsubscribe(std::uint32_t id) {
    {
        std::unique_lock lock(m_stateLock);
        if (m_subscriptions.erase(id) == 0)
            return kStatusNotFound;
        awaitDelivery(lock, id);
    }
    Command command{};
    command.op = Op::Unsubscribe;
    command.token = m_token;
    command.id = id;
    std::lock_guard lock(m_controlLock);
    sendCommand(m_sockets->control.socket, command);
    return kStatusSuccess;
}

Status Connection::removeReplyCallback(HostReplyCallback callback) {
    std::unique_lock lock(m_stateLock);
    std::erase_if(m_pending, [&](const auto& entry) { return entry.second.callback == callback; });
    if (std::this_thread::get_id() != m_replyId)
        m_callbackEnded.wait(lock, [&] { return m_replying != callback; });
    return kStatusSuccess;
}

void Connection::close() {
    {
        std::lock_guard lock(m_stateLock);
        if (m_closed)
            return;
        m_closed = true;
        m_subscriptions.clear();
        m_pending.clear();
    }
    Command bye{};
    bye.op = Op::Bye;
    bye.token = m_token;
    {
        // The broker answers the farewell after everything sent before it, so its answer means that
        // nothing published on this handle is left in a queue that the process's end would drop. It
        // answers on the control socket. A handle whose broker is gone cannot send it; one whose broker
        // ends while it waits stops waiting (nothing can then deliver what is still queued).
        std::lock_guard lock(m_controlLock);
        zmq::socket_t& control = m_sockets->control.socket;
        if (sendCommand(control, bye)) {
            try {
                auto patience = BrokerPatience::untilFirstSilence(m_socketPath);
                awaitAnswer(control, patience, m_brokerGone, [&](const Command& answer) {
                    return answer.op == Op::Closed && answer.token == m_token;
                });
            } catch (const std::exception&) { // the handle ends all the same
            }
        }
    }
    // No callback starts any more; the dispatch threads end on the broker's Closed or on the wake signal,
    // whichever comes first (the signal also when the broker is gone).
    m_stopping = true;
    m_sockets->wake.raise();
    for (std::thread* thread : {&m_deliveryThread, &m_replyThread}) {
        if (thread->get_id() == std::this_thread::get_id())
            thread->detach();
        else if (thread->joinable())
            thread->join();
    }
}

bool Connection::awaitInput(WatchedSocket& own, bool deliveries) {
    WatchedSocket& control = m_sockets->control;
    while (!m_stopping) {
        if (own.ending) { // what it received before its end has been taken
            own.close();
            own.ending = false;
        }
        // The wake signal; while connected, the thread's own socket and the end of its connection; on
        // the delivery thread also the end of the control socket's connection.
        zmq_pollitem_t items[4];
        int count = 0;
        items[count++] = {nullptr, m_sockets->wake.fd(), ZMQ_POLLIN, 0};
        const int ownAt = own.socket ? count : -1;
        if (own.socket) {
            items[count++] = {own.socket.handle(), 0, ZMQ_POLLIN, 0};
            items[count++] = {own.ends.handle(), 0, ZMQ_POLLIN, 0};
        }
        const int controlAt = deliveries && control.ends ? count : -1;
        if (controlAt >= 0)
            items[count++] = {control.ends.handle(), 0, ZMQ_POLLIN, 0};
        try {
            zmq::poll(items, count, std::chrono::milliseconds(-1));
        } catch (const zmq::error_t& error) {
            if (error.num() == EINTR)
                continue;
            return false;
        }
        if (items[0].revents & ZMQ_POLLIN)
            return false;
        if (controlAt >= 0 && (items[controlAt].revents & ZMQ_POLLIN) && takeConnectionEnds(control.ends))
            leaveControl();
        if (ownAt >= 0 && (items[ownAt + 1].revents & ZMQ_POLLIN) && takeConnectionEnds(own.ends)) {
            own.ending = true;
            return true; // take what came before the end
        }
        if (ownAt >= 0 && (items[ownAt].revents & ZMQ_POLLIN))
            return true;
    }
    return false;
}

void Connection::leaveControl() {
    m_brokerGone = true; // a wait under the control lock ends at its next look
    std::lock_guard lock(m_controlLock);
    // What it still holds could only reach a broker that does not know this handle.
    m_sockets->control.socket.set(zmq::sockopt::linger, 0);
    m_sockets->control.close();
}

void Connection::dispatchLoop(WatchedSocket& own, bool deliveries) {
    ReceivedMessage message;
    zmq::socket_t& socket = own.socket;
    // Blocks in the poll while nothing comes; then takes every waiting message before polling again.
    while (awaitInput(own, deliveries)) {
        while (!m_stopping) {
            zmq::message_t command, body;
            bool hasBody = false;
            std::optional<wire::DecodedCommand> decoded;
            try {
                if (!(socket.get(zmq::sockopt::events) & ZMQ_POLLIN))
                    break;
                decoded = receive(socket, command, body, hasBody, zmq::recv_flags::dontwait);
            } catch (const zmq::error_t& error) {
                if (error.num() == EINTR)
                    continue;
                return;
            }
            if (!decoded)
                continue;
            if (decoded->command.op == Op::Closed)
                return;
            if (deliveries && decoded->command.op == Op::Deliver && hasBody) {
                if (message.decode(body))
                    deliver(*decoded, message);
            } else if (!deliveries && decoded->command.op == Op::Reply) {
                answer(decoded->command, hasBody ? &body : nullptr, message);
            }
        }
    }
}

void Connection::deliver(const wire::DecodedCommand& command, const ReceivedMessage& message) {
    for (std::size_t i = 0; i < command.command.count; ++i) {
        std::uint32_t id = wire::idAt(command.ids, i);
        Subscription subscription{};
        {
            std::lock_guard lock(m_stateLock);
            if (m_closed)
                return;
            auto found = m_subscriptions.find(id);
            if (found == m_subscriptions.end())
                continue;
            subscription = found->second;
            m_delivering = id;
        }
        try {
            subscription.callback(subscription.context, message.header(), message.name(), message.publisher(),
                                  message.data());
        } catch (...) { // a callback that throws does not end the handle's deliveries
        }
        {
            std::lock_guard lock(m_stateLock);
            m_delivering = 0;
        }
        m_callbackEnded.notify_all();
    }
}

void Connection::answer(const Command& command, const zmq::message_t* body, ReceivedMessage& message) {
    PendingRequest pending{};
    {
        std::lock_guard lock(m_stateLock);
        if (m_closed)
            return;
        auto found = m_pending.find(command.key);
        if (found == m_pending.end())
            return;
        pending = found->second;
        m_pending.erase(found);
        m_replying = pending.callback;
    }
    bool hasMessage = command.status == kStatusSuccess && body != nullptr && message.decode(*body);
    try {
        if (hasMessage) {
            pending.callback(pending.context, pending.index, message.header(), message.name(),
                             message.publisher(), message.data(), kStatusSuccess);
        } else {
            Status status = command.status == kStatusSuccess ? kStatusDataError : command.status;
            pending.callback(pending.context, pending.index, nullptr, u"", u"", u"", status);
        }
    } catch (...) { // a callback that throws does not end the handle's replies
    }
    {
        std::lock_guard lock(m_stateLock);
        m_replying = nullptr;
    }
    m_callbackEnded.notify_all();
}

} // namespace ombrel
