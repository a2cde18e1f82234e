// The broker's routing: one ROUTER socket that every handle's three sockets connect to, served on one
// thread. It registers handles, keeps their subscriptions, stamps each message with its sender, fans
// messages out to the matching subscriptions, routes each reply once to its requester and reports requests
// whose time passes.
#pragma once

#include "request_table.h"
#include "subscription_index.h"
#include "wire.h"

#include <zmq.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ombrel {

class BusTrace;

class BrokerLoop {
public:
    // `trace` (may be null) receives every routed message.
    explicit BrokerLoop(zmq::socket_t& router, BusTrace* trace = nullptr)
        : m_router(router), m_trace(trace) {}

    // Serves until `stopFd` becomes readable.
    void run(int stopFd);

private:
    struct HandleRecord {
        std::uint32_t pid;
        std::uint32_t session;
    };

    bool receiveOne();
    void dispatch(const zmq::message_t& from, const wire::Command& command, zmq::message_t* body);
    void attach(const zmq::message_t& from, const wire::Command& command);
    void subscribe(const zmq::message_t& from, const wire::Command& command, zmq::message_t* body);
    void publish(const wire::Command& command, zmq::message_t& body, bool isRequest);
    void routeReply(zmq::message_t& body);
    void deliver(zmq::message_t& body, std::string_view name);
    void expireRequests();
    void traceMessage(const MessageHeader& header, const wire::BodyView& body, const HandleRecord& sender,
                      bool isRequest, std::uint64_t correlation);
    // A handle's goodbye, from its control socket: forgets the handle and answers Closed on that socket.
    void farewell(const zmq::message_t& from, std::uint64_t token);
    // Forgets a handle; `tell` sends it Closed on its delivery and reply sockets.
    void drop(std::uint64_t token, bool tell);

    // Sends a command (and a body) to a peer; false when the peer is gone.
    bool send(const void* routingId, std::size_t routingIdSize, const wire::Command& command,
              std::span<const std::uint32_t> ids = {}, zmq::message_t* body = nullptr);
    bool sendToHandle(wire::Role role, std::uint64_t token, const wire::Command& command,
                      std::span<const std::uint32_t> ids = {}, zmq::message_t* body = nullptr);

    zmq::socket_t& m_router;
    BusTrace* m_trace;
    std::unordered_map<std::uint64_t, HandleRecord> m_handles;
    SubscriptionIndex m_subscriptions;
    RequestTable m_requests;
    std::uint64_t m_nextCorrelation = 1;
    // Reused for every message.
    std::u16string m_text;
    std::vector<SubscriptionTarget> m_targets;
    std::vector<std::uint32_t> m_ids;
    std::vector<std::byte> m_frame;
};

} // namespace ombrel
