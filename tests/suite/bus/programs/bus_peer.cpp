// Test helper: a program on the bus through "Ombrel.dll".
//   bus_peer respond   answers "peer.ping" with "pong:<data>@<request's session>", echoes "peer.note" as
//                      "peer.note.seen", says "peer.ready" once subscribed, ends (0) on "peer.quit".
//   bus_peer request   asks "peer.ping" with "hello", sends "peer.note" and waits for its echo, then
//                      publishes what it saw as "peer.result" and ends with 0 when all went well.
//   bus_peer say       publishes "peer.said" (4 Mi characters), releases its handle and ends with 0 at once.
#include "module/status/ModuleStatus.h"
#include "ombrel/testing/bus_client.h"
#include "ombrel/testing/bus_library.h"

#include "wincompat/windows.h"

#include <future>
#include <string>

namespace {

using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using ombrel::testing::Received;

std::u16string number(unsigned long value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

int respond(const ombrel::HostBusFunctions& table) {
    Inbox quit;
    BusClient client(table);
    if (client.status() != MODULE_STATUS_SUCCESS)
        return 2;
    bool subscribed = client.subscribe(u"peer.ping", [&](const Received& request) {
        return client.reply(request, u"pong:" + request.data + u"@" + number(request.header.sessionId));
    }) != 0 && client.subscribe(u"peer.note", [&](const Received& note) {
        return client.publish(u"peer.note.seen", note.data);
    }) != 0 && client.collect(u"peer.quit", quit) != 0;
    if (!subscribed)
        return 3;
    client.publish(u"peer.ready", u"respond");
    return quit.waitForCount(1, std::chrono::minutes(2)) ? 0 : 4;
}

int request(const ombrel::HostBusFunctions& table) {
    Inbox seen;
    BusClient client(table);
    if (client.status() != MODULE_STATUS_SUCCESS)
        return 2;
    if (client.collect(u"peer.note.seen", seen) == 0)
        return 3;
    auto reply = client.request(u"peer.ping", u"hello", 20000);
    if (reply.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return 4;
    auto outcome = reply.get();
    client.publish(u"peer.note", u"n1");
    auto echo = seen.waitFor([](const Received& m) { return m.data == u"n1"; });
    std::u16string result = u"status=" + number(outcome.status) + u";reply=" + outcome.message.data +
                            u";replyFlag=" + number(ombrel::testFlag(outcome.message.header, ombrel::Reply)) +
                            u";replySession=" + number(outcome.message.header.sessionId) + u";echo=" +
                            (echo ? echo->data : u"none");
    client.publish(u"peer.result", result);
    return outcome.status == MODULE_STATUS_SUCCESS && echo ? 0 : 5;
}

int say(const ombrel::HostBusFunctions& table) {
    BusClient client(table);
    if (client.status() != MODULE_STATUS_SUCCESS)
        return 2;
    // A large message takes the library's I/O thread a while to send: long enough to be cut off by the
    // process's end unless the release waits for it to leave.
    return client.publish(u"peer.said", std::u16string(4 << 20, u'x')) == MODULE_STATUS_SUCCESS ? 0 : 3;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 1;
    ombrel::testing::BusLibrary library;
    std::wstring mode = argv[1];
    if (mode == L"respond")
        return respond(library.table());
    if (mode == L"request")
        return request(library.table());
    if (mode == L"say")
        return say(library.table());
    return 1;
}
