#include "messaging/message/MessageHeader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Ostrel::MessageFlag;
using Ostrel::MessageHeader;

std::uint8_t byteAt(const MessageHeader& header, std::size_t offset) {
    return reinterpret_cast<const std::uint8_t*>(&header)[offset];
}

// A header whose every byte differs from the blank one, with the given version at offset 10.
std::vector<std::uint8_t> patternedHeader(std::size_t length, std::uint16_t version) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x40 + i);
    std::memcpy(bytes.data() + 10, &version, sizeof(version));
    return bytes;
}

std::uint32_t readU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

TEST(MessageHeader, BlankHeaderHoldsTheValuesOfANewMessageInLittleEndianBytes) {
    const MessageHeader& blank = MessageHeader::blank();
    std::vector<std::uint8_t> expected(108, 0);
    expected[0] = 1;    // marker
    expected[10] = 2;   // version
    expected[100] = 11; // extension type
    expected[102] = 8;  // extension length
    for (std::size_t offset = 0; offset < 108; ++offset)
        EXPECT_EQ(byteAt(blank, offset), expected[offset]) << "offset " << offset;
}

TEST(MessageHeader, FlagsAreBitNumbersOfTheFlagsField) {
    MessageHeader header = MessageHeader::blank();
    header.setFlag(MessageFlag::Reply);
    header.setFlag(MessageFlag::NonReplyCopyMade);
    header.setFlag(31);
    EXPECT_EQ(+header.flags, 0x80000011u);
    EXPECT_EQ(readU32(reinterpret_cast<const std::uint8_t*>(&header) + 6), 0x80000011u);
    EXPECT_TRUE(header.testFlag(MessageFlag::Reply));
    EXPECT_FALSE(header.testFlag(MessageFlag::ReplyWanted));
    EXPECT_TRUE(header.testFlag(31));

    header.clearFlag(MessageFlag::Reply);
    header.clearFlag(31);
    EXPECT_EQ(+header.flags, 0x10u);

    // Numbers beyond bit 31 name no bit.
    header.setFlag(32);
    header.clearFlag(40);
    EXPECT_EQ(+header.flags, 0x10u);
    EXPECT_FALSE(header.testFlag(32));
}

TEST(MessageHeader, ClearReplyToZeroesOnlyTheReplyToId) {
    auto bytes = patternedHeader(108, 2);
    MessageHeader header{};
    std::memcpy(static_cast<void*>(&header), bytes.data(), bytes.size());
    header.clearReplyTo();
    for (std::size_t offset = 0; offset < 108; ++offset) {
        std::uint8_t expected = offset >= 92 && offset < 100 ? 0 : bytes[offset];
        EXPECT_EQ(byteAt(header, offset), expected) << "offset " << offset;
    }
}

TEST(MessageHeader, ExtensionIsGivenOnlyForVersionTwoOfAVersionTwoHeader) {
    MessageHeader header = MessageHeader::blank();
    header.extension.sessionId = 5;
    EXPECT_EQ(header.getExtension(1), nullptr);
    EXPECT_EQ(header.getExtension(3), nullptr);
    const Ostrel::MessageHeaderExtension* extension = header.getExtension(2);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(extension) -
                  reinterpret_cast<const std::uint8_t*>(&header),
              100);
    EXPECT_EQ(+extension->extensionType, 11);
    EXPECT_EQ(+extension->extensionLength, 8);
    EXPECT_EQ(+extension->sessionId, 5u);

    header.version = 1;
    EXPECT_EQ(header.getExtension(2), nullptr);
    const MessageHeader& constant = header;
    EXPECT_EQ(constant.getExtension(2), nullptr);
}

TEST(MessageHeader, AssignOfAVersionTwoHeaderCopiesAll108Bytes) {
    auto received = patternedHeader(108, 2);
    MessageHeader header = MessageHeader::blank();
    header.assign(reinterpret_cast<const MessageHeader*>(received.data()));
    EXPECT_EQ(std::memcmp(&header, received.data(), 108), 0);
    EXPECT_EQ(+header.size, readU32(received.data() + 2));
    EXPECT_EQ(+header.extension.sessionId, readU32(received.data() + 104));
}

// A received older header is only 100 bytes long: the buffers below are exactly that long, so reading
// past them is caught by the address sanitizer.
TEST(MessageHeader, AssignOfAnOlderHeaderWidensItToVersionTwo) {
    for (std::uint16_t version :
         {std::uint16_t{1}, std::uint16_t{0}, std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
        SCOPED_TRACE(version);
        auto received = patternedHeader(100, version);
        MessageHeader header{};
        header.assign(reinterpret_cast<const MessageHeader*>(received.data()));

        EXPECT_EQ(+header.version, 2);
        EXPECT_EQ(+header.size, readU32(received.data() + 2) + 8);
        EXPECT_EQ(+header.flags, readU32(received.data() + 6));
        EXPECT_EQ(header.marker, received[0]);
        EXPECT_EQ(header.reserved, received[1]);
        for (std::size_t offset = 12; offset < 100; ++offset)
            EXPECT_EQ(byteAt(header, offset), received[offset]) << "offset " << offset;
        EXPECT_EQ(+header.extension.extensionType, 11);
        EXPECT_EQ(+header.extension.extensionLength, 8);
        EXPECT_EQ(+header.extension.sessionId, 0u);
    }
}

TEST(MessageHeader, AssignOfNoHeaderGivesTheBlankHeaderWithSizeZero) {
    auto previous = patternedHeader(108, 2);
    MessageHeader header{};
    std::memcpy(static_cast<void*>(&header), previous.data(), previous.size());
    header.assign(nullptr);
    MessageHeader expected = MessageHeader::blank();
    expected.size = 0;
    EXPECT_EQ(std::memcmp(&header, &expected, sizeof(header)), 0);
}

} // namespace
