// The broker takes whatever a peer sends on its socket: frames that are not commands, commands of unknown
// handles, malformed bodies and impostor replies are dropped, and the bus keeps serving.
#include "bus/bus_test_helpers.h"

#include "ombrel/bus_endpoint.h"
#include "wire.h"

#include <zmq.hpp>

#include <cstring>
#include <future>
#include <optional>
#include <vector>

namespace {

using namespace tova::test;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using ombrel::testing::Received;
namespace wire = ombrel::wire;

using BrokerInput = BusTest;

std::vector<std::byte> command(wire::Op op, std::uint64_t token, std::uint32_t count = 0) {
    wire::Command c{};
    c.op = op;
    c.token = token;
    c.count = count;
    c.id = wire::kProtocolVersion;
    return wire::encodeCommand(c);
}

std::vector<std::byte> body(const std::u16string& name, const std::u16string& data) {
    std::vector<std::byte> bytes(wire::bodySize(name, u"", data));
    wire::writeBody(bytes.data(), nullptr, name, u"", data);
    return bytes;
}

void send(zmq::socket_t& socket, const std::vector<std::vector<std::byte>>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i)
        socket.send(zmq::const_buffer(frames[i].data(), frames[i].size()),
                    i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
}

// The next command the broker sends to `socket`, nothing when it is not one.
std::optional<wire::Command> receiveCommand(zmq::socket_t& socket) {
    zmq::message_t frame;
    if (!socket.recv(frame))
        return std::nullopt;
    auto decoded = wire::decodeCommand({static_cast<const std::byte*>(frame.data()), frame.size()});
    if (!decoded)
        return std::nullopt;
    return decoded->command;
}

// A peer of the broker's socket that speaks the wire format by hand.
struct RawPeer {
    zmq::context_t context;
    zmq::socket_t socket{context, zmq::socket_type::dealer};
    RawPeer() {
        socket.set(zmq::sockopt::linger, 0);
        socket.connect(ombrel::ipcAddress(ombrel::busSocketPath()));
    }
};

TEST_F(BrokerInput, DropsWhatIsNotWellFormedAndKeepsServing) {
    Inbox inbox;
    BusClient publisher, subscriber;
    ASSERT_NE(subscriber.collect(u"target", inbox), 0u);

    RawPeer peer;
    zmq::socket_t& raw = peer.socket;

    const std::uint64_t stranger = 0x1234;
    auto good = body(u"target", u"impostor");
    auto truncated = good;
    truncated.resize(truncated.size() - 3);
    auto notUtf8 = good;
    notUtf8[sizeof(ombrel::MessageHeader) + 12 + 5] =
        std::byte{0xC3}; // the name's last byte: a lone lead byte
    std::vector<std::vector<std::vector<std::byte>>> inputs = {
        {{std::byte{1}, std::byte{2}, std::byte{3}}},    // too short for a command
        {command(static_cast<wire::Op>(200), stranger)}, // unknown operation
        {command(wire::Op::Publish, stranger), good},    // a handle that never attached
        {command(wire::Op::Publish, stranger)},          // no body
        {command(wire::Op::Deliver, stranger, 5)},       // ids missing
        {command(wire::Op::Welcome, stranger)},          // broker-bound only the other way
        {command(wire::Op::Unsubscribe, stranger)},
        {command(wire::Op::Publish, stranger), good, good, good}, // too many frames
    };
    for (const auto& frames : inputs)
        send(raw, frames);

    // An attached peer with malformed bodies.
    const std::uint64_t attached = 0x5678;
    send(raw, {command(wire::Op::Attach, attached)});
    zmq::message_t welcome;
    ASSERT_TRUE(raw.recv(welcome));
    send(raw, {command(wire::Op::Publish, attached), truncated});
    send(raw, {command(wire::Op::Publish, attached), notUtf8});
    send(raw, {command(wire::Op::Subscribe, attached), {std::byte{'a'}, std::byte{0xFF}}}); // not UTF-8
    auto ack = receiveCommand(raw);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->op, wire::Op::SubscribeAck);
    EXPECT_EQ(ack->status, MODULE_STATUS_INVALID_PARAMETER);

    // A well-formed message of the attached peer arrives, and so do the real handle's.
    send(raw, {command(wire::Op::Publish, attached), body(u"target", u"raw")});
    ASSERT_EQ(publisher.publish(u"target", u"real"), 0u);
    ASSERT_TRUE(inbox.waitForCount(2));
    flush(publisher, subscriber);
    std::vector<std::u16string> seen;
    for (const Received& m : inbox.all())
        seen.push_back(m.data);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"raw", u"real"}));
}

// A goodbye of a handle the broker does not know (one that attached to a broker before this one) is
// answered all the same, on the socket it came from, so the handle need not wait for an answer.
TEST_F(BrokerInput, AGoodbyeOfAHandleItDoesNotKnowIsAnswered) {
    RawPeer peer;
    const std::uint64_t stranger = 0x1234;
    send(peer.socket, {command(wire::Op::Bye, stranger)});
    auto closed = receiveCommand(peer.socket);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->op, wire::Op::Closed);
    EXPECT_EQ(closed->token, stranger);

    // The bus goes on serving.
    Inbox inbox;
    BusClient publisher, subscriber;
    ASSERT_NE(subscriber.collect(u"target", inbox), 0u);
    ASSERT_EQ(publisher.publish(u"target", u"after"), 0u);
    ASSERT_TRUE(inbox.waitForCount(1));
}

TEST_F(BrokerInput, AForgedReplyToAnUnknownRequestReachesNobody) {
    Inbox inbox;
    BusClient forger, subscriber;
    ASSERT_NE(subscriber.collect(u"answer", inbox), 0u);
    ombrel::MessageHeader header = ombrel::templateHeader();
    ombrel::setFlag(header, ombrel::Reply);
    std::uint64_t guess = 1;
    std::memcpy(header.replyToId, &guess, 8);
    ASSERT_EQ(forger.publish(u"answer", u"forged", &header), 0u);
    ASSERT_EQ(forger.publish(u"answer", u"plain"), 0u);
    flush(forger, subscriber);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox.all()[0].data, u"plain");
}

} // namespace
