// The broker's trace: every message it routes, with its kind, texts, flags and sender, in routing order;
// and the JSON line the host writes for each.
#include "bus/bus_test_helpers.h"
#include "host_process.h"
#include "ombrel/bus_trace.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ombrel::TracedMessage;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;

struct Copy {
    std::string kind, name, source, data;
    std::uint32_t flags, session, pid;
    std::uint64_t id, replyTo;
};

class RecordingTrace : public ombrel::BusTrace {
public:
    void record(const TracedMessage& m) noexcept override {
        std::lock_guard lock(mutex);
        copies.push_back({std::string(m.kind), std::string(m.name), std::string(m.source),
                          std::string(m.data), m.flags, m.session, m.pid, m.correlation, m.replyTo});
    }
    std::vector<Copy> all() {
        std::lock_guard lock(mutex);
        return copies;
    }

private:
    std::mutex mutex;
    std::vector<Copy> copies;
};

TEST(BusTrace, TheBrokerTracesPublishesRequestsAndReplies) {
    tova::test::ConnectTimeout patience(tova::test::kGenerousConnect);
    auto trace = std::make_shared<RecordingTrace>();
    ombrel::Broker broker({}, trace);
    BusClient server;
    BusClient client;
    ASSERT_EQ(server.status(), MODULE_STATUS_SUCCESS);
    Inbox notes;
    ASSERT_NE(server.collect(u"trace.note", notes), 0u);
    ASSERT_NE(server.subscribe(u"trace.ask",
                               [&](const ombrel::testing::Received& request) {
                                   server.reply(request, u"answer");
                                   return MODULE_STATUS_SUCCESS;
                               }),
              0u);
    ASSERT_EQ(client.publish(u"trace.note", u"caf\u00e9"), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(notes.waitForCount(1));
    auto outcome = client.request(u"trace.ask", u"question", 30000).get();
    ASSERT_EQ(outcome.status, MODULE_STATUS_SUCCESS);
    broker.stop();

    const auto copies = trace->all();
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].kind, "publish");
    EXPECT_EQ(copies[0].name, "trace.note");
    EXPECT_EQ(copies[0].source, "test");
    EXPECT_EQ(copies[0].data, "caf\xc3\xa9");
    EXPECT_EQ(copies[0].pid, static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(copies[1].kind, "request");
    EXPECT_EQ(copies[1].data, "question");
    EXPECT_EQ(copies[1].flags & (1u << ombrel::ReplyWanted), 1u << ombrel::ReplyWanted);
    EXPECT_EQ(copies[2].kind, "reply");
    EXPECT_EQ(copies[2].data, "answer");
    EXPECT_EQ(copies[2].replyTo, copies[1].id);
    EXPECT_EQ(copies[2].flags & (1u << ombrel::Reply), 1u << ombrel::Reply);
}

TEST(BusTrace, EachMessageIsOneJsonLine) {
    TracedMessage message;
    message.kind = "publish";
    message.name = "a.b";
    message.source = "src";
    message.data = "q\"b\\n\nt\t\x01z";
    message.flags = 2;
    message.session = 1;
    message.pid = 77;
    message.correlation = 9;
    EXPECT_EQ(ombrel::JsonLinesTrace::format(message),
              R"({"kind":"publish","name":"a.b","source":"src","flags":2,"session":1,"pid":77,"id":9,)"
              R"("data":"q\"b\\n\nt\t\u0001z"})");
    message.kind = "reply";
    message.replyTo = 8;
    EXPECT_NE(ombrel::JsonLinesTrace::format(message).find(R"("id":9,"replyTo":8,"data")"),
              std::string::npos);

    const auto file = tova::test::testMachineRoot() / "trace.jsonl";
    {
        ombrel::JsonLinesTrace trace(file);
        trace.record(message);
        trace.record(message);
    }
    const std::string line = ombrel::JsonLinesTrace::format(message) + "\n";
    EXPECT_EQ(tova::test::readText(file), line + line);
    EXPECT_THROW(ombrel::JsonLinesTrace(tova::test::testMachineRoot() / "no" / "such" / "folder" / "t"),
                 std::runtime_error);
}

} // namespace
