// Publishing and subscribing through the broker: exact names, patterns with full-match semantics, several
// subscriptions of one handle, what the broker stamps into the header and what it leaves alone.
#include "bus/bus_test_helpers.h"

#include "ombrel/bus_endpoint.h"
#include "wincompat/testing.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace tova::test;
using ombrel::MessageHeader;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using ombrel::testing::Received;

using Routing = BusTest;

TEST_F(Routing, PublishReachesEverySubscriberOfTheExactName) {
    Inbox a, b, other;
    BusClient publisher, first, second;
    ASSERT_NE(first.collect(u"tova.activated", a), 0u);
    ASSERT_NE(second.collect(u"tova.activated", b), 0u);
    ASSERT_NE(second.collect(u"tova.other", other), 0u);

    ASSERT_EQ(publisher.publish(u"tova.activated", u"{\"id\":1}", nullptr, u"TovaModule.dll"), 0u);
    ASSERT_TRUE(a.waitForCount(1));
    ASSERT_TRUE(b.waitForCount(1));
    Received got = a.all()[0];
    EXPECT_EQ(got.name, u"tova.activated");
    EXPECT_EQ(got.publisher, u"TovaModule.dll");
    EXPECT_EQ(got.data, u"{\"id\":1}");
    flush(publisher, second);
    EXPECT_EQ(other.size(), 0u);
}

TEST_F(Routing, TextsKeepEveryUtf16CodeUnit) {
    Inbox inbox;
    BusClient publisher, subscriber;
    const std::u16string name = u"gr\u00fc\u00dfe.\u2713\U0001D11E";
    std::u16string data = u"\U0001D11E \u00e9 \"quoted\"\ttab\u0001";
    // Lone surrogates too: a high one at the end, a low one, a high one before a plain character.
    data += std::u16string{char16_t(0xDC00), u'x', char16_t(0xD800), u'y', char16_t(0xDBFF)};
    ASSERT_NE(subscriber.collect(name, inbox), 0u);
    ASSERT_EQ(publisher.publish(name, data, nullptr, u""), 0u);
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(inbox.all()[0].data, data);
    EXPECT_EQ(inbox.all()[0].publisher, u"");
}

struct PatternCase {
    const char16_t* pattern;
    bool matches;
};

// Every pattern is matched against the name "tova.activated" as a whole.
const PatternCase kPatternCases[] = {
    {u"tova\\..*", true},
    {u"tova.activated", true},
    {u"tova\\.(shown|activated)", true},
    {u"[a-z]+\\.[a-z]+", true},
    {u"tova", false},      // a prefix is not enough
    {u"activated", false}, // nor a part inside the name
    {u"TOVA\\..*", false}, // case counts
    {u"tova\\.activate", false},
    {u"", false},
};

TEST_F(Routing, PatternsMatchTheWholeName) {
    std::vector<std::unique_ptr<Inbox>> inboxes;
    BusClient publisher, subscriber;
    for (const PatternCase& c : kPatternCases) {
        inboxes.push_back(std::make_unique<Inbox>());
        Inbox* inbox = inboxes.back().get();
        ASSERT_NE(subscriber.subscribeFilter(c.pattern,
                                             [inbox](const Received& m) {
                                                 inbox->add(m);
                                                 return MODULE_STATUS_SUCCESS;
                                             }),
                  0u)
            << narrow(c.pattern);
    }
    ASSERT_EQ(publisher.publish(u"tova.activated", u""), 0u);
    flush(publisher, subscriber);
    for (std::size_t i = 0; i < std::size(kPatternCases); ++i)
        EXPECT_EQ(inboxes[i]->size(), kPatternCases[i].matches ? 1u : 0u) << narrow(kPatternCases[i].pattern);
}

TEST_F(Routing, ExactNamesCompareEveryCodeUnit) {
    Inbox exact, upper, prefix;
    BusClient publisher, subscriber;
    ASSERT_NE(subscriber.collect(u"tova.activated", exact), 0u);
    ASSERT_NE(subscriber.collect(u"Tova.Activated", upper), 0u);
    ASSERT_NE(subscriber.collect(u"tova", prefix), 0u);
    ASSERT_EQ(publisher.publish(u"tova.activated", u""), 0u);
    flush(publisher, subscriber);
    EXPECT_EQ(exact.size(), 1u);
    EXPECT_EQ(upper.size(), 0u);
    EXPECT_EQ(prefix.size(), 0u);
}

TEST_F(Routing, RefusesPatternsThatDoNotCompileAndOverlongNames) {
    BusClient client;
    auto ignore = [](const Received&) { return MODULE_STATUS_SUCCESS; };
    EXPECT_EQ(client.subscribeFilter(u"(", ignore), 0u);
    EXPECT_EQ(client.subscribeFilter(u"tova[", ignore), 0u);
    std::u16string longest(1024, u'n'), tooLong(1025, u'n');
    EXPECT_NE(client.subscribe(longest, ignore), 0u);
    EXPECT_EQ(client.subscribe(tooLong, ignore), 0u);
    EXPECT_EQ(client.subscribeFilter(tooLong, ignore), 0u);
    EXPECT_EQ(client.publish(tooLong, u""), MODULE_STATUS_INVALID_PARAMETER);
    // The handle still works.
    EXPECT_NE(client.subscribeFilter(u"ok\\..*", ignore), 0u);
}

TEST_F(Routing, OneHandleGetsAMessageOnceForEachMatchingSubscription) {
    Inbox byName, byPattern;
    BusClient publisher, subscriber;
    ASSERT_NE(subscriber.collect(u"tova.activated", byName), 0u);
    ASSERT_NE(subscriber.subscribeFilter(u"tova\\..*",
                                         [&](const Received& m) {
                                             byPattern.add(m);
                                             return MODULE_STATUS_SUCCESS;
                                         }),
              0u);
    ASSERT_EQ(publisher.publish(u"tova.activated", u"x"), 0u);
    flush(publisher, subscriber);
    EXPECT_EQ(byName.size(), 1u);
    EXPECT_EQ(byPattern.size(), 1u);
}

TEST_F(Routing, APublisherReceivesItsOwnMessages) {
    Inbox inbox;
    BusClient client;
    ASSERT_NE(client.collect(u"self", inbox), 0u);
    ASSERT_EQ(client.publish(u"self", u"me"), 0u);
    EXPECT_TRUE(inbox.waitForCount(1));
}

TEST_F(Routing, UnsubscribedNamesGetNothingMore) {
    Inbox inbox;
    BusClient publisher, subscriber;
    std::uint32_t id = subscriber.collect(u"topic", inbox);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(publisher.publish(u"topic", u"1"), 0u);
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(subscriber.unsubscribe(id), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(subscriber.unsubscribe(id), MODULE_STATUS_NOT_FOUND);
    ASSERT_EQ(publisher.publish(u"topic", u"2"), 0u);
    flush(publisher, subscriber);
    EXPECT_EQ(inbox.size(), 1u);
}

std::uint64_t id8(const std::uint8_t* bytes) { // the first 8 bytes
    std::uint64_t value;
    std::memcpy(&value, bytes, 8);
    return value;
}

bool allZero(const std::uint8_t* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

TEST_F(Routing, StampsSenderCorrelationAndSessionAndKeepsTheRest) {
    Inbox inbox;
    BusClient first, second, subscriber;
    ASSERT_NE(subscriber.collect(u"stamped", inbox), 0u);

    MessageHeader header = ombrel::templateHeader();
    header.size = 4242;
    header.flags =
        (1u << 2) | (1u << ombrel::ReplyWanted) | (1u << 9); // ReplyWanted has no place on a publish
    std::memset(header.sourceAddress, 0xAB, sizeof(header.sourceAddress));
    std::memset(header.destinationAddress, 0x11, sizeof(header.destinationAddress));
    std::memset(header.sourceEndpoint, 0x22, sizeof(header.sourceEndpoint));
    std::memset(header.correlationId, 0xCD, sizeof(header.correlationId));
    std::memset(header.replyToId, 0x33, sizeof(header.replyToId));
    header.sessionId = 77;
    ASSERT_EQ(first.publish(u"stamped", u"1", &header), 0u);
    ASSERT_EQ(second.publish(u"stamped", u"2", &header), 0u);
    ASSERT_TRUE(inbox.waitForCount(2));
    auto all = inbox.all();
    const Received& one = all[0].data == u"1" ? all[0] : all[1];
    const Received& two = all[0].data == u"1" ? all[1] : all[0];

    for (const Received* m : {&one, &two}) {
        const MessageHeader& h = m->header;
        EXPECT_EQ(+h.sessionId, wincompat::processSessionId());
        EXPECT_NE(id8(h.correlationId), 0u);
        EXPECT_NE(id8(h.correlationId), 0xCDCDCDCDCDCDCDCDull);
        EXPECT_FALSE(allZero(h.sourceAddress, 24));
        // Rewritten by the broker: the handle's token (random, so compared as a whole) and zeros after
        // the process id and session.
        EXPECT_NE(id8(h.sourceAddress), 0xABABABABABABABABull);
        EXPECT_TRUE(allZero(h.sourceAddress + 16, 8));
        EXPECT_EQ(+h.flags, (1u << 2) | (1u << 9));
        EXPECT_EQ(+h.size, 4242u);
        EXPECT_EQ(+h.version, 2);
        EXPECT_EQ(+h.extensionType, 11);
        EXPECT_EQ(+h.extensionLength, 8);
        EXPECT_EQ(std::memcmp(h.destinationAddress, header.destinationAddress, 24), 0);
        EXPECT_EQ(std::memcmp(h.sourceEndpoint, header.sourceEndpoint, 12), 0);
        EXPECT_EQ(std::memcmp(h.replyToId, header.replyToId, 8), 0);
    }
    EXPECT_NE(id8(one.header.correlationId), id8(two.header.correlationId));
    EXPECT_NE(std::memcmp(one.header.sourceAddress, two.header.sourceAddress, 24), 0); // two handles
}

TEST_F(Routing, AVersionOneHeaderTravelsWithoutExtension) {
    Inbox inbox;
    BusClient publisher, subscriber;
    ASSERT_NE(subscriber.collect(u"old", inbox), 0u);
    // Only 100 bytes are readable: the block ends where a version-1 header ends.
    std::vector<std::uint8_t> block(ombrel::kHeaderV1Size, 0);
    MessageHeader fields = ombrel::templateHeader();
    fields.version = 1;
    fields.size = 120;
    std::memcpy(block.data(), &fields, ombrel::kHeaderV1Size);
    ASSERT_EQ(publisher.publish(u"old", u"", reinterpret_cast<const MessageHeader*>(block.data())), 0u);
    ASSERT_TRUE(inbox.waitForCount(1));
    const MessageHeader h = inbox.all()[0].header;
    EXPECT_EQ(+h.version, 1);
    EXPECT_EQ(+h.size, 120u);
    EXPECT_NE(id8(h.correlationId), 0u);
}

TEST_F(Routing, ExEntriesBehaveAsThePlainOnes) {
    Inbox inbox;
    BusClient publisher, subscriber;
    ASSERT_NE(subscriber.collect(u"ex", inbox), 0u);
    MessageHeader header = ombrel::templateHeader();
    ASSERT_EQ(publisher.table().publishEx(publisher.handle(), &header, u"ex", u"p", u"d"), 0u);
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(inbox.all()[0].data, u"d");
}

TEST_F(Routing, NullHandleAndNullHeaderAreHandled) {
    const auto& table = *ombrel::hostBusFunctions();
    MessageHeader header = ombrel::templateHeader();
    EXPECT_EQ(table.publish(nullptr, &header, u"n", u"p", u"d"), MODULE_STATUS_INVALID_HANDLE);
    EXPECT_EQ(table.subscribe(nullptr, nullptr, BusClient::onMessage, u"n"), 0u);
    EXPECT_EQ(table.releaseHandle(nullptr), MODULE_STATUS_INVALID_HANDLE);
    EXPECT_EQ(table.createHandle(nullptr), MODULE_STATUS_INVALID_PARAMETER);

    Inbox inbox;
    BusClient publisher, subscriber;
    ASSERT_NE(subscriber.collect(u"bare", inbox), 0u);
    ASSERT_EQ(table.publish(publisher.handle(), nullptr, u"bare", u"p", u"d"), 0u); // the template header
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(+inbox.all()[0].header.version, 2);
    EXPECT_EQ(+inbox.all()[0].header.marker, 1);
}

} // namespace
