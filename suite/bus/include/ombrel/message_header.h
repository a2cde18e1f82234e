// The fixed binary block at the front of every bus message: 108 packed little-endian bytes (version 2).
// The bus reads the flags and the reply-to id and writes the sender's address, the correlation id and the
// session id; everything else travels as the sender wrote it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ombrel {

#pragma pack(push, 1)
struct MessageHeader {
    std::uint8_t marker;
    std::uint8_t reserved;
    std::uint32_t size;
    std::uint32_t flags;
    std::uint16_t version;
    std::uint8_t sourceAddress[24];
    std::uint8_t destinationAddress[24];
    std::uint8_t sourceEndpoint[12];
    std::uint8_t destinationEndpoint[12];
    std::uint8_t correlationId[8];
    std::uint8_t replyToId[8];
    // Version-2 extension.
    std::uint16_t extensionType;
    std::uint16_t extensionLength;
    std::uint32_t sessionId;
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the header block is little-endian");
static_assert(sizeof(MessageHeader) == 108);
static_assert(offsetof(MessageHeader, size) == 2);
static_assert(offsetof(MessageHeader, flags) == 6);
static_assert(offsetof(MessageHeader, version) == 10);
static_assert(offsetof(MessageHeader, sourceAddress) == 12);
static_assert(offsetof(MessageHeader, destinationAddress) == 36);
static_assert(offsetof(MessageHeader, sourceEndpoint) == 60);
static_assert(offsetof(MessageHeader, destinationEndpoint) == 72);
static_assert(offsetof(MessageHeader, correlationId) == 84);
static_assert(offsetof(MessageHeader, replyToId) == 92);
static_assert(offsetof(MessageHeader, extensionType) == 100);
static_assert(offsetof(MessageHeader, extensionLength) == 102);
static_assert(offsetof(MessageHeader, sessionId) == 104);

// A version-1 header is the first 100 bytes alone.
inline constexpr std::size_t kHeaderV1Size = 100;
inline constexpr std::uint16_t kHeaderVersion2 = 2;

// Bit numbers of `flags`.
enum MessageFlag : unsigned {
    Reply = 0,
    ReplyWanted = 1,
    NoNonReplyCopy = 3,
    NonReplyCopyMade = 4,
};

inline bool testFlag(const MessageHeader& header, MessageFlag bit) {
    return (header.flags >> bit) & 1u;
}
inline void setFlag(MessageHeader& header, MessageFlag bit) {
    header.flags |= 1u << bit;
}
inline void clearFlag(MessageHeader& header, MessageFlag bit) {
    header.flags &= ~(1u << bit);
}

// A header as a newly made message carries it (size left 0).
inline MessageHeader templateHeader() {
    MessageHeader header{};
    header.marker = 1;
    header.version = kHeaderVersion2;
    header.extensionType = 11;
    header.extensionLength = 8;
    return header;
}

// The header of a reply to `request`: addressed back to its sender when it wants a reply (as the system
// makes its replies), else a plain new header.
inline MessageHeader replyHeaderFor(const MessageHeader& request) {
    MessageHeader reply = templateHeader();
    if (testFlag(request, ReplyWanted)) {
        setFlag(reply, Reply);
        std::memcpy(reply.destinationEndpoint, request.sourceEndpoint, sizeof(reply.destinationEndpoint));
        std::memcpy(reply.destinationAddress, request.sourceAddress, sizeof(reply.destinationAddress));
        std::memcpy(reply.replyToId, request.correlationId, sizeof(reply.replyToId));
    }
    return reply;
}

} // namespace ombrel
