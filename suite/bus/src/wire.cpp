#include "wire.h"

#include "utf8.h"

#include <cstring>

namespace ombrel::wire {
namespace {

constexpr std::size_t kLengthsOffset = sizeof(MessageHeader);
constexpr std::size_t kTextsOffset = kLengthsOffset + 3 * sizeof(std::uint32_t);

std::uint32_t readU32(const std::byte* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

} // namespace

std::vector<std::byte> encodeCommand(const Command& command, std::span<const std::uint32_t> ids) {
    std::vector<std::byte> frame;
    encodeCommand(command, ids, frame);
    return frame;
}

void encodeCommand(const Command& command, std::span<const std::uint32_t> ids,
                   std::vector<std::byte>& frame) {
    frame.resize(sizeof(Command) + ids.size_bytes());
    std::memcpy(frame.data(), &command, sizeof(Command));
    if (!ids.empty())
        std::memcpy(frame.data() + sizeof(Command), ids.data(), ids.size_bytes());
}

std::optional<DecodedCommand> decodeCommand(std::span<const std::byte> frame) {
    if (frame.size() < sizeof(Command))
        return std::nullopt;
    DecodedCommand decoded{};
    std::memcpy(&decoded.command, frame.data(), sizeof(Command));
    auto rest = frame.subspan(sizeof(Command));
    std::size_t count = decoded.command.op == Op::Deliver ? decoded.command.count : 0;
    if (rest.size() != count * sizeof(std::uint32_t))
        return std::nullopt;
    decoded.ids = rest;
    return decoded;
}

std::uint32_t idAt(std::span<const std::byte> ids, std::size_t index) {
    return readU32(ids.data() + index * sizeof(std::uint32_t));
}

std::size_t bodySize(std::u16string_view name, std::u16string_view publisher, std::u16string_view data) {
    return kTextsOffset + utf8Length(name) + utf8Length(publisher) + utf8Length(data);
}

void writeBody(std::byte* out, const MessageHeader* header, std::u16string_view name,
               std::u16string_view publisher, std::u16string_view data) {
    if (header == nullptr) {
        MessageHeader fresh = templateHeader();
        std::memcpy(out, &fresh, sizeof(fresh));
    } else if (header->version == kHeaderVersion2) {
        std::memcpy(out, header, sizeof(MessageHeader));
    } else {
        std::memcpy(out, header, kHeaderV1Size);
        std::memset(out + kHeaderV1Size, 0, sizeof(MessageHeader) - kHeaderV1Size);
    }
    std::byte* sizes = out + kLengthsOffset;
    char* text = reinterpret_cast<char*>(out + kTextsOffset);
    for (std::u16string_view part : {name, publisher, data}) {
        char* end = writeUtf8(part, text);
        auto size = static_cast<std::uint32_t>(end - text);
        std::memcpy(sizes, &size, sizeof(size));
        sizes += sizeof(size);
        text = end;
    }
}

std::optional<BodyView> parseBody(std::span<const std::byte> body) {
    if (body.size() < kTextsOffset)
        return std::nullopt;
    std::uint64_t sizes[3];
    for (int i = 0; i < 3; ++i)
        sizes[i] = readU32(body.data() + kLengthsOffset + i * sizeof(std::uint32_t));
    if (body.size() != kTextsOffset + sizes[0] + sizes[1] + sizes[2])
        return std::nullopt;
    const char* text = reinterpret_cast<const char*>(body.data() + kTextsOffset);
    BodyView view;
    view.name = {text, sizes[0]};
    view.publisher = {text + sizes[0], sizes[1]};
    view.data = {text + sizes[0] + sizes[1], sizes[2]};
    return view;
}

std::uint64_t readId8(const std::uint8_t (&bytes)[8]) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void writeId8(std::uint8_t (&bytes)[8], std::uint64_t value) {
    std::memcpy(bytes, &value, sizeof(value));
}

} // namespace ombrel::wire
