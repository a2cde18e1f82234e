#include "messaging/message/MessageHeader.h"

#include <cstring>
#include <type_traits>

namespace Ostrel {

static_assert(std::is_trivially_copyable_v<MessageHeader>);
static_assert(std::is_standard_layout_v<MessageHeader>);

namespace {

constexpr MessageHeader makeBlank() {
    MessageHeader header{};
    header.marker = 1;
    header.version = MessageHeader::currentVersion;
    header.extension.extensionType = MessageHeader::sessionExtensionType;
    header.extension.extensionLength = MessageHeader::sessionExtensionLength;
    return header;
}

constexpr MessageHeader blankHeader = makeBlank();

} // namespace

const MessageHeader& MessageHeader::blank() {
    return blankHeader;
}

bool MessageHeader::testFlag(std::uint32_t bit) const {
    return bit < 32 && (flags & (std::uint32_t{1} << bit)) != 0;
}

void MessageHeader::setFlag(std::uint32_t bit) {
    if (bit < 32)
        flags |= std::uint32_t{1} << bit;
}

void MessageHeader::clearFlag(std::uint32_t bit) {
    if (bit < 32)
        flags &= ~(std::uint32_t{1} << bit);
}

void MessageHeader::clearReplyTo() {
    std::memset(replyToId, 0, sizeof(replyToId));
}

MessageHeaderExtension* MessageHeader::getExtension(std::uint16_t wanted) {
    return wanted == currentVersion && version == currentVersion ? &extension : nullptr;
}

const MessageHeaderExtension* MessageHeader::getExtension(std::uint16_t wanted) const {
    return wanted == currentVersion && version == currentVersion ? &extension : nullptr;
}

void MessageHeader::assign(const MessageHeader* received) {
    *this = blankHeader;
    size = 0;
    if (received == nullptr)
        return;
    // Only the first 100 bytes of an older header exist, so the version is read on its own.
    std::uint16_t receivedVersion = 0;
    std::memcpy(&receivedVersion,
                reinterpret_cast<const unsigned char*>(received) + offsetof(MessageHeader, version),
                sizeof(receivedVersion));
    if (receivedVersion == currentVersion) {
        std::memcpy(static_cast<void*>(this), received, versionTwoSize);
        return;
    }
    std::memcpy(static_cast<void*>(this), received, versionOneSize);
    size += static_cast<std::uint32_t>(versionTwoSize - versionOneSize);
    version = currentVersion;
}

} // namespace Ostrel
