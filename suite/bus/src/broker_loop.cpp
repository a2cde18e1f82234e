#include "broker_loop.h"

#include "ombrel/bus_trace.h"
#include "ombrel/status_codes.h"
#include "routing_id.h"
#include "utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ombrel {
namespace {

using wire::Command;
using wire::Op;

constexpr int kBatch = 1000; // messages handled before stop and deadlines are looked at again

std::span<const std::byte> bytesOf(const zmq::message_t& message) {
    return {static_cast<const std::byte*>(message.data()), message.size()};
}

// The sender's address: its token, process id and session; the rest of the field is zero.
void stampSender(MessageHeader& header, std::uint64_t token, std::uint32_t pid, std::uint32_t session,
                 std::uint64_t correlation) {
    std::memset(header.sourceAddress, 0, sizeof(header.sourceAddress));
    std::memcpy(header.sourceAddress, &token, 8);
    std::memcpy(header.sourceAddress + 8, &pid, 4);
    std::memcpy(header.sourceAddress + 12, &session, 4);
    wire::writeId8(header.correlationId, correlation);
    if (header.version == kHeaderVersion2)
        header.sessionId = session;
}

// A name (or pattern) as it must be: UTF-8 of at most kMaxNameLength UTF-16 code units.
bool utf16Name(std::string_view utf8, std::u16string& name) {
    name.clear();
    return utf8.size() <= 4 * wire::kMaxNameLength && appendUtf16(utf8, name) &&
           name.size() <= wire::kMaxNameLength;
}

} // namespace

void BrokerLoop::run(int stopFd) {
    zmq_pollitem_t items[2] = {{m_router.handle(), 0, ZMQ_POLLIN, 0}, {nullptr, stopFd, ZMQ_POLLIN, 0}};
    for (;;) {
        long timeout = -1;
        if (auto next = m_requests.nextDeadline()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - RequestTable::Clock::now());
            timeout = left.count() < 0 ? 0 : static_cast<long>(left.count());
        }
        try {
            zmq::poll(items, 2, std::chrono::milliseconds(timeout));
        } catch (const zmq::error_t& error) {
            if (error.num() == EINTR)
                continue;
            throw;
        }
        if (items[1].revents & ZMQ_POLLIN)
            return;
        for (int i = 0; i < kBatch && receiveOne(); ++i) {
        }
        expireRequests();
    }
}

bool BrokerLoop::receiveOne() {
    zmq::message_t frames[3];
    if (!m_router.recv(frames[0], zmq::recv_flags::dontwait))
        return false;
    int count = 1;
    bool more = frames[0].more();
    while (more) {
        zmq::message_t extra;
        zmq::message_t& target = count < 3 ? frames[count] : extra;
        (void)m_router.recv(target, zmq::recv_flags::none);
        more = target.more();
        ++count;
    }
    if (count < 2 || count > 3)
        return true; // not ours: dropped
    auto decoded = wire::decodeCommand(bytesOf(frames[1]));
    if (decoded)
        dispatch(frames[0], decoded->command, count == 3 ? &frames[2] : nullptr);
    return true;
}

void BrokerLoop::dispatch(const zmq::message_t& from, const Command& command, zmq::message_t* body) {
    switch (command.op) {
    case Op::Attach:
        attach(from, command);
        return;
    case Op::Subscribe:
        subscribe(from, command, body);
        return;
    case Op::Unsubscribe:
        m_subscriptions.remove(command.token, command.id);
        return;
    case Op::Publish:
    case Op::Request:
        if (body != nullptr && m_handles.contains(command.token))
            publish(command, *body, command.op == Op::Request);
        return;
    case Op::Bye:
        farewell(from, command.token);
        return;
    default:
        return;
    }
}

void BrokerLoop::attach(const zmq::message_t& from, const Command& command) {
    Command welcome{};
    welcome.op = Op::Welcome;
    welcome.token = command.token;
    if (command.id != wire::kProtocolVersion) {
        welcome.status = kStatusNotSupported;
    } else {
        m_handles[command.token] = HandleRecord{command.pid, command.session};
    }
    send(from.data(), from.size(), welcome);
}

void BrokerLoop::subscribe(const zmq::message_t& from, const Command& command, zmq::message_t* body) {
    Command ack{};
    ack.op = Op::SubscribeAck;
    ack.key = command.key;
    ack.status = kStatusSuccess;
    if (!m_handles.contains(command.token)) {
        ack.status = kStatusInvalidHandle;
    } else if (body == nullptr || !utf16Name(body->to_string_view(), m_text)) {
        ack.status = kStatusInvalidParameter;
    } else {
        m_subscriptions.remove(command.token, command.id);
        if (command.kind == static_cast<std::uint8_t>(wire::SubscriptionKind::Pattern)) {
            if (!m_subscriptions.addPattern(command.token, command.id, m_text))
                ack.status = kStatusInvalidParameter;
        } else {
            m_subscriptions.addName(command.token, command.id, body->to_string_view());
        }
    }
    send(from.data(), from.size(), ack);
}

void BrokerLoop::publish(const Command& command, zmq::message_t& body, bool isRequest) {
    auto view = wire::parseBody(bytesOf(body));
    if (!view || !utf16Name(view->name, m_text))
        return;
    const HandleRecord& sender = m_handles.at(command.token);
    MessageHeader& header = *wire::headerOf(body.data());
    std::uint64_t correlation = m_nextCorrelation++;
    stampSender(header, command.token, sender.pid, sender.session, correlation);
    std::string_view name = view->name;
    if (isRequest) {
        clearFlag(header, MessageFlag::Reply);
        setFlag(header, MessageFlag::ReplyWanted);
        auto now = RequestTable::Clock::now();
        m_requests.add(correlation,
                       {command.token, command.key, RequestTable::deadlineAfter(now, command.timeoutMs)});
    } else {
        // Only a request's delivery asks for a reply.
        clearFlag(header, MessageFlag::ReplyWanted);
    }
    if (m_trace != nullptr)
        traceMessage(header, *view, sender, isRequest, correlation);
    if (!isRequest && testFlag(header, MessageFlag::Reply)) {
        routeReply(body);
        return;
    }
    deliver(body, name);
}

void BrokerLoop::traceMessage(const MessageHeader& header, const wire::BodyView& body,
                              const HandleRecord& sender, bool isRequest, std::uint64_t correlation) {
    TracedMessage traced;
    const bool isReply = !isRequest && testFlag(header, MessageFlag::Reply);
    traced.kind = isRequest ? "request" : isReply ? "reply" : "publish";
    traced.name = body.name;
    traced.source = body.publisher;
    traced.data = body.data;
    traced.flags = header.flags;
    traced.session = sender.session;
    traced.pid = sender.pid;
    traced.correlation = correlation;
    traced.replyTo = isReply ? wire::readId8(header.replyToId) : 0;
    m_trace->record(traced);
}

void BrokerLoop::routeReply(zmq::message_t& body) {
    auto pending = m_requests.take(wire::readId8(wire::headerOf(body.data())->replyToId));
    if (!pending || !m_handles.contains(pending->requester))
        return; // answered already, timed out or abandoned: a reply goes to its requester once
    Command reply{};
    reply.op = Op::Reply;
    reply.key = pending->key;
    reply.status = kStatusSuccess;
    if (!sendToHandle(wire::Role::Replies, pending->requester, reply, {}, &body))
        drop(pending->requester, false);
}

void BrokerLoop::deliver(zmq::message_t& body, std::string_view name) {
    m_subscriptions.match(name, m_targets);
    for (std::size_t begin = 0; begin < m_targets.size();) {
        std::uint64_t token = m_targets[begin].token;
        m_ids.clear();
        for (; begin < m_targets.size() && m_targets[begin].token == token; ++begin)
            m_ids.push_back(m_targets[begin].id);
        Command command{};
        command.op = Op::Deliver;
        command.count = static_cast<std::uint32_t>(m_ids.size());
        zmq::message_t copy;
        copy.copy(body);
        if (!sendToHandle(wire::Role::Delivery, token, command, m_ids, &copy))
            drop(token, false);
    }
}

void BrokerLoop::expireRequests() {
    for (const auto& [correlation, pending] : m_requests.expire(RequestTable::Clock::now())) {
        if (!m_handles.contains(pending.requester))
            continue;
        Command reply{};
        reply.op = Op::Reply;
        reply.key = pending.key;
        reply.status = kStatusTimeout;
        if (!sendToHandle(wire::Role::Replies, pending.requester, reply))
            drop(pending.requester, false);
    }
}

void BrokerLoop::farewell(const zmq::message_t& from, std::uint64_t token) {
    drop(token, true);
    // The sender hears the answer whether or not this broker knew the handle: a handle that connected to
    // a broker before this one says goodbye here once its sockets have found this one, and waits for the
    // answer.
    Command closed{};
    closed.op = Op::Closed;
    closed.token = token;
    send(from.data(), from.size(), closed);
}

void BrokerLoop::drop(std::uint64_t token, bool tell) {
    m_subscriptions.removeAll(token);
    m_requests.removeRequester(token);
    if (m_handles.erase(token) == 0 || !tell)
        return;
    Command closed{};
    closed.op = Op::Closed;
    sendToHandle(wire::Role::Delivery, token, closed);
    sendToHandle(wire::Role::Replies, token, closed);
}

bool BrokerLoop::send(const void* routingId, std::size_t routingIdSize, const Command& command,
                      std::span<const std::uint32_t> ids, zmq::message_t* body) {
    try {
        if (!m_router.send(zmq::const_buffer(routingId, routingIdSize), zmq::send_flags::sndmore))
            return false;
        wire::encodeCommand(command, ids, m_frame);
        m_router.send(zmq::const_buffer(m_frame.data(), m_frame.size()),
                      body != nullptr ? zmq::send_flags::sndmore : zmq::send_flags::none);
        if (body != nullptr)
            m_router.send(*body, zmq::send_flags::none);
        return true;
    } catch (const zmq::error_t&) {
        return false; // EHOSTUNREACH: the peer's socket is gone
    }
}

bool BrokerLoop::sendToHandle(wire::Role role, std::uint64_t token, const Command& command,
                              std::span<const std::uint32_t> ids, zmq::message_t* body) {
    RoutingId id = routingId(role, token);
    return send(id.data(), id.size(), command, ids, body);
}

} // namespace ombrel
