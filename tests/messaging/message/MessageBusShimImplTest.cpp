#include "messaging/message/MessageBusShimImpl.h"

#include "foundation/Logging/LogLevels.h"
#include "logging/LogCapture.h"
#include "module/status/ModuleException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ostrel::HostBusFunctions;
using Ostrel::Message;
using Ostrel::MessageBusShimImpl;
using Ostrel::MessageHandler;
using Ostrel::MessageHeader;
using Ostrel::ReplyFunction;
using tova::test::LogCapture;

// What the fake host was last called with.
struct HostCall {
    std::string entry{};
    void* handle = nullptr;
    const MessageHeader* header = nullptr;
    std::u16string name{}, publisher{}, data{}, text{};
    std::uint64_t index = 0;
    std::uint64_t timeoutMs = 0;
    void* context = nullptr;
    Ostrel::HostReplyCallback replyCallback = nullptr;
    Ostrel::HostMessageCallback messageCallback = nullptr;
    std::uint32_t id = 0;
};

std::vector<HostCall> hostCalls;
ModuleStatus hostStatus = MODULE_STATUS_SUCCESS;
std::uint32_t hostSubscriptionId = 0;

ModuleStatus fakeCreateHandle(void**) {
    hostCalls.push_back({"createHandle"});
    return hostStatus;
}
ModuleStatus fakeReleaseHandle(void* handle) {
    hostCalls.push_back({"releaseHandle", handle});
    return hostStatus;
}
ModuleStatus recordPublish(const char* entry, void* handle, const MessageHeader* header, const char16_t* name,
                           const char16_t* publisher, const char16_t* data) {
    hostCalls.push_back({entry, handle, header, name, publisher, data});
    return hostStatus;
}
ModuleStatus fakePublish(void* handle, const MessageHeader* header, const char16_t* name,
                         const char16_t* publisher, const char16_t* data) {
    return recordPublish("publish", handle, header, name, publisher, data);
}
ModuleStatus fakePublishEx(void* handle, const MessageHeader* header, const char16_t* name,
                           const char16_t* publisher, const char16_t* data) {
    return recordPublish("publishEx", handle, header, name, publisher, data);
}
ModuleStatus recordRequest(const char* entry, void* handle, std::uint64_t index, void* context,
                           Ostrel::HostReplyCallback callback, const MessageHeader* header,
                           const char16_t* name, const char16_t* publisher, const char16_t* data,
                           std::uint64_t timeoutMs) {
    HostCall call{entry, handle, header, name, publisher, data};
    call.index = index;
    call.context = context;
    call.replyCallback = callback;
    call.timeoutMs = timeoutMs;
    hostCalls.push_back(call);
    return hostStatus;
}
ModuleStatus fakeRequest(void* handle, std::uint64_t index, void* context, Ostrel::HostReplyCallback callback,
                         const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                         const char16_t* data, std::uint64_t timeoutMs) {
    return recordRequest("request", handle, index, context, callback, header, name, publisher, data,
                         timeoutMs);
}
ModuleStatus fakeRequestEx(void* handle, std::uint64_t index, void* context,
                           Ostrel::HostReplyCallback callback, const MessageHeader* header,
                           const char16_t* name, const char16_t* publisher, const char16_t* data,
                           std::uint64_t timeoutMs) {
    return recordRequest("requestEx", handle, index, context, callback, header, name, publisher, data,
                         timeoutMs);
}
std::uint32_t recordSubscribe(const char* entry, void* handle, void* context,
                              Ostrel::HostMessageCallback callback, const char16_t* text) {
    HostCall call{entry, handle};
    call.context = context;
    call.messageCallback = callback;
    call.text = text;
    hostCalls.push_back(call);
    return hostSubscriptionId;
}
std::uint32_t fakeSubscribe(void* handle, void* context, Ostrel::HostMessageCallback callback,
                            const char16_t* name) {
    return recordSubscribe("subscribe", handle, context, callback, name);
}
std::uint32_t fakeSubscribeFilter(void* handle, void* context, Ostrel::HostMessageCallback callback,
                                  const char16_t* pattern) {
    return recordSubscribe("subscribeFilter", handle, context, callback, pattern);
}
ModuleStatus fakeUnsubscribe(void* handle, std::uint32_t id) {
    HostCall call{"unsubscribe", handle};
    call.id = id;
    hostCalls.push_back(call);
    return hostStatus;
}
ModuleStatus fakeRemoveReplyCallback(void* handle, Ostrel::HostReplyCallback callback) {
    HostCall call{"removeReplyCallback", handle};
    call.replyCallback = callback;
    hostCalls.push_back(call);
    return hostStatus;
}

HostBusFunctions fakeTable{&fakeCreateHandle, &fakeReleaseHandle,       &fakePublish,
                           &fakeRequest,      &fakeSubscribe,           &fakeSubscribeFilter,
                           &fakeUnsubscribe,  &fakeRemoveReplyCallback, &fakePublishEx,
                           &fakeRequestEx};

void* const busHandle = reinterpret_cast<void*>(0x1234);

class MessageBusShimImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install().take();
        hostCalls.clear();
        hostStatus = MODULE_STATUS_SUCCESS;
        hostSubscriptionId = 0;
    }
};

TEST_F(MessageBusShimImplTest, NoHandleOrNoTableThrowsWithAnErrorLine) {
    struct Case {
        void* handle;
        const HostBusFunctions* table;
        std::string what;
        std::wstring line;
    };
    const Case cases[] = {
        {nullptr, &fakeTable, "Invalid message bus handle",
         L"Invalid message bus handle. Throwing ModuleException."},
        {nullptr, nullptr, "Invalid message bus handle",
         L"Invalid message bus handle. Throwing ModuleException."},
        {busHandle, nullptr, "Invalid message bus functions object",
         L"Invalid message bus functions object. Throwing ModuleException."},
    };
    for (const Case& c : cases) {
        try {
            MessageBusShimImpl shim(c.handle, c.table);
            ADD_FAILURE() << "no exception";
        } catch (const Ostrel::ModuleException& error) {
            EXPECT_EQ(error.what(), c.what);
        }
        auto lines = LogCapture::install().take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, ETWLogging::LOG_LEVEL_ERROR);
        EXPECT_EQ(lines[0].text, c.line);
        EXPECT_EQ(lines[0].file, L"MessageBusShimImpl.cpp");
        EXPECT_EQ(lines[0].function, L"Ostrel::MessageBusShimImpl::MessageBusShimImpl");
    }
    EXPECT_TRUE(hostCalls.empty());
}

TEST_F(MessageBusShimImplTest, PublishHandsTheHeaderAndTheTextsInUtf16ToTheChosenEntry) {
    MessageBusShimImpl shim(busHandle, &fakeTable);
    auto message = Message::create(L"tova.\U0001F600", L"Me", L"{\"k\":\"\u00e9\"}");
    hostStatus = MODULE_STATUS_NO_SUBSCRIBERS;
    EXPECT_EQ(shim.publish(message, false), MODULE_STATUS_NO_SUBSCRIBERS);
    hostStatus = MODULE_STATUS_SUCCESS;
    EXPECT_EQ(shim.publish(message, true), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(hostCalls.size(), 2u);
    EXPECT_EQ(hostCalls[0].entry, "publish");
    EXPECT_EQ(hostCalls[1].entry, "publishEx");
    for (const HostCall& call : hostCalls) {
        EXPECT_EQ(call.handle, busHandle);
        EXPECT_EQ(call.header, message->getHeader());
        EXPECT_EQ(call.name, u"tova.\U0001F600");
        EXPECT_EQ(call.publisher, u"Me");
        EXPECT_EQ(call.data, u"{\"k\":\"\u00e9\"}");
    }
}

TEST_F(MessageBusShimImplTest, RequestHandsTheIndexContextCallbackAndTimeOutToTheChosenEntry) {
    MessageBusShimImpl shim(busHandle, &fakeTable);
    auto message = Message::create(L"svc.ask", L"Me", L"");
    ReplyFunction replyFunction;
    EXPECT_EQ(shim.request(message, 7, &replyFunction, 5000, false), MODULE_STATUS_SUCCESS);
    hostStatus = MODULE_STATUS_UNSUCCESSFUL;
    EXPECT_EQ(shim.request(message, 8, &replyFunction, 0xFFFFFFFFFFFFull, true), MODULE_STATUS_UNSUCCESSFUL);
    ASSERT_EQ(hostCalls.size(), 2u);
    EXPECT_EQ(hostCalls[0].entry, "request");
    EXPECT_EQ(hostCalls[0].index, 7u);
    EXPECT_EQ(hostCalls[0].timeoutMs, 5000u);
    EXPECT_EQ(hostCalls[1].entry, "requestEx");
    EXPECT_EQ(hostCalls[1].index, 8u);
    EXPECT_EQ(hostCalls[1].timeoutMs, 0xFFFFFFFFFFFFull);
    for (const HostCall& call : hostCalls) {
        EXPECT_EQ(call.handle, busHandle);
        EXPECT_EQ(call.context, &replyFunction);
        EXPECT_EQ(call.replyCallback, &MessageBusShimImpl::onHostReply);
        EXPECT_EQ(call.header, message->getHeader());
        EXPECT_EQ(call.name, u"svc.ask");
    }
}

TEST_F(MessageBusShimImplTest, AnEmptyMessageIsRefusedWithoutCallingTheHost) {
    MessageBusShimImpl shim(busHandle, &fakeTable);
    ReplyFunction replyFunction;
    EXPECT_EQ(shim.publish(nullptr, false), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(shim.publish(nullptr, true), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(shim.request(nullptr, 0, &replyFunction, 10, false), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(shim.request(nullptr, 0, &replyFunction, 10, true), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(hostCalls.empty());
}

TEST_F(MessageBusShimImplTest, SubscriptionsPassTheContextAndTheDeliveryCallback) {
    MessageBusShimImpl shim(busHandle, &fakeTable);
    MessageHandler handler;
    hostSubscriptionId = 41;
    EXPECT_EQ(shim.subscribe(L"tova.activated", &handler), 41u);
    hostSubscriptionId = 0;
    EXPECT_EQ(shim.subscribeFilter(L"tova\\..*", &handler), 0u);
    EXPECT_EQ(shim.unsubscribe(41), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(shim.unregisterReplyCallback(), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(hostCalls.size(), 4u);
    EXPECT_EQ(hostCalls[0].entry, "subscribe");
    EXPECT_EQ(hostCalls[0].text, u"tova.activated");
    EXPECT_EQ(hostCalls[1].entry, "subscribeFilter");
    EXPECT_EQ(hostCalls[1].text, u"tova\\..*");
    for (int i : {0, 1}) {
        EXPECT_EQ(hostCalls[i].handle, busHandle);
        EXPECT_EQ(hostCalls[i].context, &handler);
        EXPECT_EQ(hostCalls[i].messageCallback, &MessageBusShimImpl::onHostMessage);
    }
    EXPECT_EQ(hostCalls[2].entry, "unsubscribe");
    EXPECT_EQ(hostCalls[2].id, 41u);
    EXPECT_EQ(hostCalls[3].entry, "removeReplyCallback");
    EXPECT_EQ(hostCalls[3].replyCallback, &MessageBusShimImpl::onHostReply);
}

TEST_F(MessageBusShimImplTest, DestructionWithdrawsTheReplyCallback) {
    { MessageBusShimImpl shim(busHandle, &fakeTable); }
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0].entry, "removeReplyCallback");
    EXPECT_EQ(hostCalls[0].handle, busHandle);
    EXPECT_EQ(hostCalls[0].replyCallback, &MessageBusShimImpl::onHostReply);
}

// A handler that keeps what it was given.
struct Received {
    std::shared_ptr<Message> message;
    int calls = 0;
    MessageHandler handler(ModuleStatus result) {
        return [this, result](std::shared_ptr<Message> m) {
            message = std::move(m);
            ++calls;
            return result;
        };
    }
};

TEST_F(MessageBusShimImplTest, ADeliveryReachesTheHandlerAsAMessageAndReturnsItsStatus) {
    Received received;
    MessageHandler handler = received.handler(MODULE_STATUS_DATA_ERROR);
    MessageHeader header = MessageHeader::blank();
    header.size = 999;
    header.flags = 0x22;
    header.extension.sessionId = 3;
    EXPECT_EQ(MessageBusShimImpl::onHostMessage(&handler, &header, u"a.\U0001F600", u"Sender", u"{}"),
              MODULE_STATUS_DATA_ERROR);
    ASSERT_TRUE(received.message);
    EXPECT_EQ(received.message->getName(), L"a.\U0001F600");
    EXPECT_EQ(received.message->getPublisher(), L"Sender");
    EXPECT_EQ(received.message->getData(), L"{}");
    EXPECT_EQ(std::memcmp(received.message->getHeader(), &header, sizeof(header)), 0);
}

TEST_F(MessageBusShimImplTest, AVersionOneDeliveryIsWidenedAndAnEmptyPublisherBecomesTheDefault) {
    Received received;
    MessageHandler handler = received.handler(MODULE_STATUS_SUCCESS);
    std::vector<std::uint8_t> older(100, 0);
    MessageHeader source = MessageHeader::blank();
    source.version = 1;
    source.size = 300;
    source.flags = 0x2;
    std::memcpy(older.data(), &source, older.size());
    EXPECT_EQ(MessageBusShimImpl::onHostMessage(
                  &handler, reinterpret_cast<const MessageHeader*>(older.data()), u"n", u"", u""),
              MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(received.message);
    const MessageHeader* header = received.message->getHeader();
    EXPECT_EQ(+header->version, 2);
    EXPECT_EQ(+header->size, 308u);
    EXPECT_EQ(+header->flags, 0x2u);
    ASSERT_NE(header->getExtension(2), nullptr);
    EXPECT_EQ(+header->getExtension(2)->sessionId, 0u);
    EXPECT_EQ(received.message->getPublisher(), Message::defaultPublisher());

    // No header at all leaves the blank header with size 0.
    EXPECT_EQ(MessageBusShimImpl::onHostMessage(&handler, nullptr, u"n", u"p", u"d"), MODULE_STATUS_SUCCESS);
    MessageHeader expected = MessageHeader::blank();
    expected.size = 0;
    EXPECT_EQ(std::memcmp(received.message->getHeader(), &expected, sizeof(expected)), 0);
}

TEST_F(MessageBusShimImplTest, AThrowingHandlerGivesUnknownExceptionAndTheNextDeliveryProceeds) {
    int calls = 0;
    MessageHandler handler = [&calls](std::shared_ptr<Message>) -> ModuleStatus {
        if (++calls == 1)
            throw std::runtime_error("handler failed");
        return MODULE_STATUS_SUCCESS;
    };
    MessageHeader header = MessageHeader::blank();
    EXPECT_EQ(MessageBusShimImpl::onHostMessage(&handler, &header, u"n", u"p", u"d"),
              MODULE_STATUS_UNKNOWN_EXCEPTION);
    EXPECT_EQ(MessageBusShimImpl::onHostMessage(&handler, &header, u"n", u"p", u"d"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(calls, 2);
}

// A reply function that keeps what it was given.
struct ReplySeen {
    int calls = 0;
    std::uint64_t index = 0;
    std::shared_ptr<Message> message;
    ModuleStatus status = 0;
    ReplyFunction function(ModuleStatus result) {
        return [this, result](std::uint64_t i, const std::shared_ptr<Message>& m, ModuleStatus s) {
            ++calls;
            index = i;
            message = m;
            status = s;
            return result;
        };
    }
};

TEST_F(MessageBusShimImplTest, ASuccessfulReplyReachesTheReplyFunctionAsAMessage) {
    ReplySeen seen;
    ReplyFunction function = seen.function(MODULE_STATUS_NOT_FOUND);
    MessageHeader header = MessageHeader::blank();
    header.extension.sessionId = 9;
    EXPECT_EQ(
        MessageBusShimImpl::onHostReply(&function, 12, &header, u"svc.answer", u"Them", u"{\"ok\":1}", 0),
        MODULE_STATUS_NOT_FOUND);
    EXPECT_EQ(seen.index, 12u);
    EXPECT_EQ(seen.status, 0u);
    ASSERT_TRUE(seen.message);
    EXPECT_EQ(seen.message->getName(), L"svc.answer");
    EXPECT_EQ(seen.message->getData(), L"{\"ok\":1}");
    EXPECT_EQ(+seen.message->getHeader()->extension.sessionId, 9u);
}

TEST_F(MessageBusShimImplTest, AFailedReplyMakesNoMessageAndDoesNotReadTheTexts) {
    for (ModuleStatus status :
         {MODULE_STATUS_TIMEOUT, MODULE_STATUS_UNSUCCESSFUL, MODULE_STATUS_NO_SUBSCRIBERS}) {
        ReplySeen seen;
        ReplyFunction function = seen.function(MODULE_STATUS_SUCCESS);
        MessageHeader header = MessageHeader::blank();
        // Texts that would make a message if they were read.
        EXPECT_EQ(MessageBusShimImpl::onHostReply(&function, 3, &header, u"x", u"y", u"z", status),
                  MODULE_STATUS_SUCCESS);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_FALSE(seen.message);
        EXPECT_EQ(seen.status, status);
        // And what a host hands with a time-out: nothing at all.
        EXPECT_EQ(MessageBusShimImpl::onHostReply(&function, 4, nullptr, nullptr, nullptr, nullptr, status),
                  MODULE_STATUS_SUCCESS);
        EXPECT_EQ(seen.calls, 2);
        EXPECT_EQ(seen.index, 4u);
        EXPECT_FALSE(seen.message);
    }
}

TEST_F(MessageBusShimImplTest, AReplyWithoutContextOrWithAThrowingReplyFunctionIsContained) {
    MessageHeader header = MessageHeader::blank();
    EXPECT_EQ(MessageBusShimImpl::onHostReply(nullptr, 1, &header, u"n", u"p", u"d", 0),
              MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(MessageBusShimImpl::onHostReply(nullptr, 1, nullptr, nullptr, nullptr, nullptr,
                                              MODULE_STATUS_TIMEOUT),
              MODULE_STATUS_INVALID_PARAMETER);
    ReplyFunction throwing = [](std::uint64_t, const std::shared_ptr<Message>&,
                                ModuleStatus) -> ModuleStatus {
        throw std::runtime_error("reply function failed");
    };
    EXPECT_EQ(MessageBusShimImpl::onHostReply(&throwing, 1, &header, u"n", u"p", u"d", 0),
              MODULE_STATUS_UNKNOWN_EXCEPTION);
}

} // namespace
