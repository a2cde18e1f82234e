// The binary header block of a bus message, exactly as it crosses to the host's bus: 108 packed
// little-endian bytes (version 2). A version-1 header is the first 100 bytes alone.
#pragma once

#include "messaging/message/MessageFlag.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel {

#pragma pack(push, 1)

// The version-2 extension at offset 100 of a header.
struct MessageHeaderExtension {
    std::uint16_t extensionType;   // 11
    std::uint16_t extensionLength; // 8: these four bytes included
    std::uint32_t sessionId;       // Windows session of the message; 0 = none
};

struct MessageHeader {
    static constexpr std::size_t versionOneSize = 100;
    static constexpr std::size_t versionTwoSize = 108;
    static constexpr std::uint16_t currentVersion = 2;
    static constexpr std::uint16_t sessionExtensionType = 11;
    static constexpr std::uint16_t sessionExtensionLength = 8;

    std::uint8_t marker;                  // always 1
    std::uint8_t reserved;                // always 0
    std::uint32_t size;                   // header plus the three UTF-16 texts with terminators, in bytes
    std::uint32_t flags;                  // MessageFlag bits
    std::uint16_t version;                // 2 (1 for an older header)
    std::uint8_t sourceAddress[24];       // routing data of the sender, filled by the host
    std::uint8_t destinationAddress[24];  // routing data of the addressee
    std::uint8_t sourceEndpoint[12];      // routing data of the sender
    std::uint8_t destinationEndpoint[12]; // routing data of the addressee
    std::uint8_t correlationId[8];        // identity of this message
    std::uint8_t replyToId[8];            // identity of the request that a reply answers
    MessageHeaderExtension extension;     // version 2 only

    // The header of a newly made message: marker 1, version 2, extension (11, 8, 0), everything else 0.
    static const MessageHeader& blank();

    // Bit numbers 0 to 31 of flags; a larger number names no bit (false, no change).
    bool testFlag(std::uint32_t bit) const;
    bool testFlag(MessageFlag flag) const { return testFlag(static_cast<std::uint32_t>(flag)); }
    void setFlag(std::uint32_t bit);
    void setFlag(MessageFlag flag) { setFlag(static_cast<std::uint32_t>(flag)); }
    void clearFlag(std::uint32_t bit);
    void clearFlag(MessageFlag flag) { clearFlag(static_cast<std::uint32_t>(flag)); }

    // Sets the 8 bytes of replyToId to zero.
    void clearReplyTo();

    // The extension when version is 2 and this header is a version-2 one; null otherwise.
    MessageHeaderExtension* getExtension(std::uint16_t version);
    const MessageHeaderExtension* getExtension(std::uint16_t version) const;

    // Makes this header a copy of a header received from the host. A null header gives the blank header
    // with size 0; a version-2 header is copied whole; any other version is read as a 100-byte version-1
    // header and widened to version 2 (size + 8, blank extension).
    void assign(const MessageHeader* received);
};

#pragma pack(pop)

static_assert(sizeof(MessageHeaderExtension) == 8);
static_assert(offsetof(MessageHeaderExtension, extensionType) == 0);
static_assert(offsetof(MessageHeaderExtension, extensionLength) == 2);
static_assert(offsetof(MessageHeaderExtension, sessionId) == 4);

static_assert(sizeof(MessageHeader) == MessageHeader::versionTwoSize);
static_assert(offsetof(MessageHeader, marker) == 0);
static_assert(offsetof(MessageHeader, reserved) == 1);
static_assert(offsetof(MessageHeader, size) == 2);
static_assert(offsetof(MessageHeader, flags) == 6);
static_assert(offsetof(MessageHeader, version) == 10);
static_assert(offsetof(MessageHeader, sourceAddress) == 12);
static_assert(offsetof(MessageHeader, destinationAddress) == 36);
static_assert(offsetof(MessageHeader, sourceEndpoint) == 60);
static_assert(offsetof(MessageHeader, destinationEndpoint) == 72);
static_assert(offsetof(MessageHeader, correlationId) == 84);
static_assert(offsetof(MessageHeader, replyToId) == 92);
static_assert(offsetof(MessageHeader, extension) == MessageHeader::versionOneSize);
static_assert(offsetof(MessageHeader, extension) + offsetof(MessageHeaderExtension, sessionId) == 104);

} // namespace Ostrel
