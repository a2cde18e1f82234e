#include "messaging/message/Message.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Ostrel::Message;
using Ostrel::MessageFlag;
using Ostrel::MessageHeader;

// The file name of this test program, worked out here on its own.
std::wstring programFileName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path);
    return text.substr(text.rfind(L'\\') + 1);
}

TEST(Message, SizeCountsTheHeaderAndTheThreeTextsInUtf16Units) {
    struct Case {
        std::wstring name, publisher, data;
        std::uint32_t size;
    };
    const Case cases[] = {
        {L"abc", L"p", L"", 122},
        {L"", L"p", L"", 116},
        {L"tova.activated", L"TovaModule.dll", L"{\"a\":1}", 114 + 2 * (14 + 14 + 7)},
        // A character beyond the basic plane is two UTF-16 units.
        {L"\U0001F600", L"p", L"\u00e9", 114 + 2 * (2 + 1 + 1)},
    };
    for (const Case& c : cases) {
        auto message = Message::create(c.name, c.publisher, c.data);
        ASSERT_TRUE(message);
        EXPECT_EQ(+message->getHeader()->size, c.size) << message->getName().size();
    }
}

TEST(Message, EmptyTextsTakeTheDefaultPublisherIntoTheSize) {
    auto message = Message::create(L"", L"", L"");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->getPublisher(), Message::defaultPublisher());
    EXPECT_EQ(+message->getHeader()->size, 114 + 2 * Message::defaultPublisher().size());
}

TEST(Message, ANewMessageHasTheBlankHeader) {
    auto message = Message::create(L"n", L"p", L"d");
    ASSERT_TRUE(message);
    MessageHeader expected = MessageHeader::blank();
    expected.size = 120;
    EXPECT_EQ(std::memcmp(message->getHeader(), &expected, sizeof(expected)), 0);
}

TEST(Message, DefaultPublisherIsTheFileNameOfTheProgramThatHoldsTheCode) {
    std::wstring expected = programFileName();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Message::defaultPublisher(), expected);
    EXPECT_EQ(Message::create(L"n", L"", L"")->getPublisher(), expected);
    EXPECT_EQ(Message::create(L"n", L"Given", L"")->getPublisher(), L"Given");
}

TEST(Message, ConstructorTakesTheTextsAndLeavesTheCallersStringsEmpty) {
    std::wstring name = L"name", publisher = L"publisher", data = L"data";
    Message message(std::move(name), std::move(publisher), std::move(data));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(publisher.empty());
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(message.getName(), L"name");
    EXPECT_EQ(message.getPublisher(), L"publisher");
    EXPECT_EQ(message.getData(), L"data");
}

// A request as the host delivers it: routing filled in, ReplyWanted as given.
std::shared_ptr<Message> deliveredRequest(bool replyWanted) {
    auto request = Message::create(L"svc.ask", L"Asker", L"{}");
    MessageHeader* header = request->getHeader();
    for (std::size_t i = 0; i < sizeof(header->sourceAddress); ++i)
        header->sourceAddress[i] = static_cast<std::uint8_t>(0x10 + i);
    for (std::size_t i = 0; i < sizeof(header->sourceEndpoint); ++i)
        header->sourceEndpoint[i] = static_cast<std::uint8_t>(0x50 + i);
    for (std::size_t i = 0; i < sizeof(header->correlationId); ++i)
        header->correlationId[i] = static_cast<std::uint8_t>(0x90 + i);
    if (replyWanted)
        header->setFlag(MessageFlag::ReplyWanted);
    header->setFlag(5);
    return request;
}

TEST(Message, AReplyToARequestThatWantsOneIsAddressedToItsSender) {
    auto request = deliveredRequest(true);
    auto reply = request->createReply(L"svc.answer", L"Answerer", L"{\"ok\":true}");
    ASSERT_TRUE(reply);
    const MessageHeader* asked = request->getHeader();
    const MessageHeader* header = reply->getHeader();
    EXPECT_EQ(reply->getName(), L"svc.answer");
    EXPECT_EQ(reply->getPublisher(), L"Answerer");
    EXPECT_EQ(+header->flags, 1u);
    EXPECT_EQ(std::memcmp(header->destinationAddress, asked->sourceAddress, 24), 0);
    EXPECT_EQ(std::memcmp(header->destinationEndpoint, asked->sourceEndpoint, 12), 0);
    EXPECT_EQ(std::memcmp(header->replyToId, asked->correlationId, 8), 0);
    // Nothing else of the request travels with the reply.
    MessageHeader expected = MessageHeader::blank();
    std::memcpy(expected.destinationAddress, asked->sourceAddress, 24);
    std::memcpy(expected.destinationEndpoint, asked->sourceEndpoint, 12);
    std::memcpy(expected.replyToId, asked->correlationId, 8);
    expected.flags = 1;
    expected.size = header->size;
    EXPECT_EQ(std::memcmp(header, &expected, sizeof(expected)), 0);
}

TEST(Message, AReplyToARequestThatWantsNoneIsAPlainMessage) {
    auto request = deliveredRequest(false);
    auto reply = request->createReply(L"svc.answer", L"", L"");
    ASSERT_TRUE(reply);
    MessageHeader expected = MessageHeader::blank();
    expected.size = reply->getHeader()->size;
    EXPECT_EQ(std::memcmp(reply->getHeader(), &expected, sizeof(expected)), 0);
    EXPECT_EQ(reply->getPublisher(), Message::defaultPublisher());
}

} // namespace
