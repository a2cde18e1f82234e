// The bus binding over built host bus libraries given to it: the table and handle it takes, the order in
// which it lets go, and its failures with their log lines.
#include "messaging/message/MessageBusLib.h"
#include "messaging/message/MessageBusClient.h"

#include "BusLibraries.h"

#include "foundation/Logging/LogLevels.h"
#include "module/status/ModuleException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using Ostrel::LibrarySpec;
using Ostrel::Message;
using Ostrel::MessageBusClient;
using Ostrel::MessageBusLib;
using Ostrel::MessageBusShim;
using Ostrel::ModuleException;
using Ostrel::SharedLibrary;
using testing::_;
using testing::Return;
using tova::test::builtBusLibraryFolder;
using tova::test::BusLibraryProbe;
using tova::test::LogRecord;

// These are the source file and function names that the binding's log records are expected to
// carry.
constexpr const wchar_t* sourceFile = L"MessageBusLib.cpp";
constexpr const wchar_t* constructorName = L"Ostrel::MessageBusLib::MessageBusLib";
// The value is in milliseconds: 60 × 60 × 1000 = 3,600,000. It is used as a request timeout that
// the test never reaches.
constexpr std::uint64_t oneHour = 60 * 60 * 1000;

// The test keeps this pointer until it ends, so the module stays loaded and the probe can still be
// read after the binding's scope has closed.
std::shared_ptr<SharedLibrary> loadBuilt(const std::wstring& fileName) {
    return std::make_shared<SharedLibrary>(LibrarySpec{fileName, {builtBusLibraryFolder()}});
}

// This is the same Windows-form path that the library was loaded from, which is what
// GetModuleHandleExW must be given to find it.
std::wstring builtPath(const std::wstring& fileName) {
    return builtBusLibraryFolder() + L"\\" + fileName;
}

// The mock takes every MessageBusShim operation, so a test can check that the binding passes each
// call and its arguments straight through.
class MockShim : public MessageBusShim {
public:
    MOCK_METHOD(ModuleStatus, publish, (const std::shared_ptr<Message>&, bool), (override));
    MOCK_METHOD(ModuleStatus, request,
                (const std::shared_ptr<Message>&, std::uint64_t, Ostrel::ReplyFunction*, const std::uint64_t&,
                 bool),
                (override));
    MOCK_METHOD(ModuleStatus, unregisterReplyCallback, (), (override));
    MOCK_METHOD(std::uint32_t, subscribe, (const std::wstring&, Ostrel::MessageHandler*), (override));
    MOCK_METHOD(std::uint32_t, subscribeFilter, (const std::wstring&, Ostrel::MessageHandler*), (override));
    MOCK_METHOD(ModuleStatus, unsubscribe, (std::uint32_t), (override));
};

class MessageBusLibTest : public tova::test::LoggedBusTest {
protected:
    // The elapsed-time line of the constructor's timer.
    bool timed() {
        // findLine matches a substring, so only this prefix of the timer's line has to be present.
        return findLine(ETWLogging::LOG_LEVEL_NORMAL, L"M12NPerfTimer|MessageBusLib::MessageBusLib|") !=
               nullptr;
    }
};

TEST_F(MessageBusLibTest, TakesOneHandleAndLetsGoOfTheShimBeforeReleasingIt) {
    auto library = loadBuilt(L"BusLoopback.dll");
    BusLibraryProbe probe(builtPath(L"BusLoopback.dll"));
    ASSERT_TRUE(probe.valid());
    // Entries left in the library's journal from earlier use are discarded, so the next take shows
    // only this binding's calls.
    probe.takeJournal();
    {
        MessageBusLib bus(library, nullptr);
        // Constructing the binding calls exactly one table entry.
        EXPECT_EQ(probe.takeJournal(), "createHandle");
        EXPECT_EQ(probe.openHandles(), 1u);
        EXPECT_TRUE(timed());
    }
    // The inner shim withdraws its reply callback while the handle is still open.
    EXPECT_EQ(probe.takeJournal(), "removeReplyCallback releaseHandle");
    EXPECT_EQ(probe.openHandles(), 0u);
    // A successful release must produce no warning.
    EXPECT_EQ(findLine(ETWLogging::LOG_LEVEL_WARNING, L"Failed to release message bus"), nullptr);
}

TEST_F(MessageBusLibTest, CarriesAClientsPublishesRequestsAndRepliesThroughTheLibrarysTable) {
    auto library = loadBuilt(L"BusLoopback.dll");
    BusLibraryProbe probe(builtPath(L"BusLoopback.dll"));
    ASSERT_TRUE(probe.valid());
    {
        MessageBusClient client(std::make_shared<MessageBusLib>(library, nullptr), nullptr);
        std::optional<std::wstring> seen;
        ASSERT_EQ(client.subscribe(L"probe.note", L"note",
                                   [&seen](std::shared_ptr<Message> message) {
                                       seen = message->getData();
                                       return MODULE_STATUS_SUCCESS;
                                   }),
                  MODULE_STATUS_SUCCESS);
        // The filter handler answers each matching request by publishing a reply through the same
        // client, so the answer travels over the bus.
        MessageBusClient* self = &client;
        ASSERT_EQ(client.subscribeFilter(L"probe\\.ask\\..*", L"ask",
                                         [self](std::shared_ptr<Message> request) {
                                             return self->publish(request->createReply(
                                                 L"probe.answer", L"", L"re:" + request->getData()));
                                         }),
                  MODULE_STATUS_SUCCESS);
        // The subscribe entries are discarded so that the next take holds only the publish and
        // request traffic.
        probe.takeJournal();

        // The character outside the basic plane needs a surrogate pair in char16_t, so this checks
        // that such data survives the round trip through the table.
        ASSERT_EQ(client.publish(Message::create(L"probe.note", L"", L"hello \U0001F600")),
                  MODULE_STATUS_SUCCESS);
        EXPECT_EQ(seen, L"hello \U0001F600");

        std::shared_ptr<Ostrel::Reply> reply;
        ASSERT_EQ(client.requestEx(Message::create(L"probe.ask.1", L"", L"q"), reply, oneHour),
                  MODULE_STATUS_SUCCESS);
        ASSERT_EQ(reply->wait(), Ostrel::REPLY_STATUS_SUCCESS);
        EXPECT_EQ(reply->getMessage()->getData(), L"re:q");
        // The reply went out as a reply and once more as a plain message.
        EXPECT_EQ(probe.takeJournal(), "publish requestEx publish publish");

        EXPECT_EQ(client.unsubscribe(L"note"), MODULE_STATUS_SUCCESS);
        // Unsubscribing by name maps to a single unsubscribe table call.
        EXPECT_EQ(probe.takeJournal(), "unsubscribe");
    }
    // Teardown drops the remaining filter subscription first, withdraws reply callbacks twice, and
    // releases the handle last.
    EXPECT_EQ(probe.takeJournal(), "unsubscribe removeReplyCallback removeReplyCallback releaseHandle");
    EXPECT_EQ(probe.openHandles(), 0u);
}

TEST_F(MessageBusLibTest, ABusThatCannotBeHadThrowsWithAnErrorLine) {
    struct Case {
        const wchar_t* library;
        const char* exception;
        const wchar_t* line;
        const char* journal;
    };
    // Each case gives the library, the expected exception text, the exact error line, and the
    // journal the constructor leaves. BusNoHandle reaches createHandle, but BusNoTable never gets
    // a table to call.
    for (const Case& c : {
             Case{L"BusNoTable.dll", "Failed to get message bus functions object",
                  L"Failed to get message bus functions object. Throwing ModuleException.", ""},
             Case{L"BusNoHandle.dll", "Failed to get message bus handle",
                  L"Failed to get message bus handle. Error code: MODULE_STATUS_UNSUCCESSFUL(2147483650). "
                  L"Throwing ModuleException.",
                  "createHandle"},
         }) {
        // The exception text names the case in any failure message from this iteration.
        SCOPED_TRACE(testing::Message() << c.exception);
        auto library = loadBuilt(c.library);
        BusLibraryProbe probe(builtPath(c.library));
        ASSERT_TRUE(probe.valid());
        probe.takeJournal();
        // Log lines from loading are discarded so that `records` holds only this construction's
        // lines.
        capture.take();

        std::optional<std::string> thrown;
        try {
            MessageBusLib bus(library, nullptr);
        } catch (const ModuleException& exception) {
            thrown = exception.what();
        }
        EXPECT_EQ(thrown, c.exception);
        const std::vector<LogRecord> records = capture.take();
        const LogRecord* error = nullptr;
        // If several error lines were written, the last one is checked.
        for (const LogRecord& record : records)
            if (record.level == ETWLogging::LOG_LEVEL_ERROR)
                error = &record;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text, c.line);
        EXPECT_EQ(error->file, sourceFile);
        EXPECT_EQ(error->function, constructorName);
        EXPECT_TRUE(tova::test::LogCapture::contains(records, ETWLogging::LOG_LEVEL_NORMAL,
                                                     L"M12NPerfTimer|MessageBusLib::MessageBusLib|"))
            << "the timer logs also when the constructor throws";
        // Nothing was opened, so nothing is released.
        EXPECT_EQ(probe.takeJournal(), c.journal);
    }
}

TEST_F(MessageBusLibTest, AHandleThatCannotBeReleasedIsAWarningOnly) {
    auto library = loadBuilt(L"BusStuckRelease.dll");
    BusLibraryProbe probe(builtPath(L"BusStuckRelease.dll"));
    ASSERT_TRUE(probe.valid());
    probe.takeJournal();
    // The binding is made and destroyed inside the check, so a failed release in the destructor
    // must not throw.
    EXPECT_NO_THROW({ MessageBusLib bus(library, nullptr); });
    // The release is still attempted after the reply callback has been withdrawn, even though it
    // reports failure.
    EXPECT_EQ(probe.takeJournal(), "createHandle removeReplyCallback releaseHandle");

    const LogRecord* warning = findLine(ETWLogging::LOG_LEVEL_WARNING, L"Failed to release message bus");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text,
              L"Failed to release message bus. Error code MODULE_STATUS_UNSUCCESSFUL(2147483650).");
    EXPECT_EQ(warning->file, sourceFile);
    // The warning comes from the destructor, not from the constructor.
    EXPECT_EQ(warning->function, L"Ostrel::MessageBusLib::~MessageBusLib");
}

TEST_F(MessageBusLibTest, AGivenShimTakesEveryOperationAndTheHandleIsStillTheBindings) {
    auto library = loadBuilt(L"BusLoopback.dll");
    BusLibraryProbe probe(builtPath(L"BusLoopback.dll"));
    ASSERT_TRUE(probe.valid());
    probe.takeJournal();
    auto shim = std::make_shared<MockShim>();
    const auto message = Message::create(L"n", L"p", L"d");
    Ostrel::ReplyFunction replyFunction;
    Ostrel::MessageHandler handler;
    const std::uint64_t timeout = 250;

    // Each mocked call returns a different value from 11 to 16, so every result the binding hands
    // back can be matched to the call that produced it.
    EXPECT_CALL(*shim, publish(message, true)).WillOnce(Return(11u));
    EXPECT_CALL(*shim, request(message, 7u, &replyFunction, timeout, false)).WillOnce(Return(12u));
    EXPECT_CALL(*shim, unregisterReplyCallback()).WillOnce(Return(13u));
    EXPECT_CALL(*shim, subscribe(std::wstring(L"a.name"), &handler)).WillOnce(Return(14u));
    EXPECT_CALL(*shim, subscribeFilter(std::wstring(L"a\\..*"), &handler)).WillOnce(Return(15u));
    EXPECT_CALL(*shim, unsubscribe(14u)).WillOnce(Return(16u));
    {
        MessageBusLib bus(library, shim);
        EXPECT_EQ(bus.publish(message, true), 11u);
        EXPECT_EQ(bus.request(message, 7, &replyFunction, timeout, false), 12u);
        EXPECT_EQ(bus.unregisterReplyCallback(), 13u);
        EXPECT_EQ(bus.subscribe(L"a.name", &handler), 14u);
        EXPECT_EQ(bus.subscribeFilter(L"a\\..*", &handler), 15u);
        EXPECT_EQ(bus.unsubscribe(14), 16u);
        // The binding still holds its own handle while the given shim does the work.
        EXPECT_EQ(probe.openHandles(), 1u);
    }
    // No entry for any operation and no removeReplyCallback appears, unlike the binding with its
    // own shim. Only creating and releasing the handle go through the table.
    EXPECT_EQ(probe.takeJournal(), "createHandle releaseHandle");
    EXPECT_EQ(probe.openHandles(), 0u);
}

} // namespace
