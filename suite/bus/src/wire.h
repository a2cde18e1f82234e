// The wire format between bus handles and the broker. Every ZeroMQ message is a command frame, optionally
// followed by a body frame that carries one bus message:
//   body = MessageHeader (108 bytes) | u32 name size | u32 publisher size | u32 data size
//          | name | publisher | data                    (texts in UTF-8, see utf8.h; sizes in bytes)
// A Subscribe carries the name or pattern alone, in UTF-8, as its second frame.
#pragma once

#include "ombrel/message_header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::wire {

inline constexpr std::uint32_t kProtocolVersion = 1;
// Names and patterns longer than this are refused: the pattern engine recurses per character.
inline constexpr std::size_t kMaxNameLength = 1024;

enum class Op : std::uint8_t {
    Attach = 1,   // handle -> broker, on each of its sockets: token, role, pid, session, protocol in `id`
    Welcome,      // broker -> handle socket: status 0, or a refusal
    Subscribe,    // token, key = sequence, id, kind; body frame: the name or pattern (UTF-16, no header)
    SubscribeAck, // key = sequence, status
    Unsubscribe,  // token, id
    Publish,      // token, ex; body
    Request,      // token, ex, key = the handle's request key, timeoutMs; body
    Reply,        // broker -> reply socket: key, status; body when status is 0
    Deliver,      // broker -> delivery socket: count subscription ids follow the command; body
    Bye,          // token: the handle goes away
    Closed,       // broker -> delivery and reply sockets: no more traffic
};

enum class Role : std::uint8_t { Control = 1, Delivery = 2, Replies = 3 };
enum class SubscriptionKind : std::uint8_t { Name = 1, Pattern = 2 };

struct Command {
    Op op;
    std::uint8_t role;
    std::uint8_t kind;
    std::uint8_t ex;
    std::uint32_t session;
    std::uint64_t token;
    std::uint64_t key;
    std::uint64_t timeoutMs;
    std::uint32_t id;
    std::uint32_t status;
    std::uint32_t pid;
    std::uint32_t count;
};
static_assert(sizeof(Command) == 48);

// A command frame: the command, then `ids` (Deliver only).
std::vector<std::byte> encodeCommand(const Command& command, std::span<const std::uint32_t> ids = {});
void encodeCommand(const Command& command, std::span<const std::uint32_t> ids, std::vector<std::byte>& frame);
struct DecodedCommand {
    Command command;
    std::span<const std::byte> ids; // count × 4 bytes, unaligned
};
std::optional<DecodedCommand> decodeCommand(std::span<const std::byte> frame);
std::uint32_t idAt(std::span<const std::byte> ids, std::size_t index);

// Body frames. The body of a message with these texts: a null header gives the template header; a
// version-1 header contributes its 100 bytes and the rest stays zero.
std::size_t bodySize(std::u16string_view name, std::u16string_view publisher, std::u16string_view data);
void writeBody(std::byte* out, const MessageHeader* header, std::u16string_view name,
               std::u16string_view publisher, std::u16string_view data);

// A parsed body: its texts, still in UTF-8, inside the frame.
struct BodyView {
    std::string_view name, publisher, data;
};
std::optional<BodyView> parseBody(std::span<const std::byte> body);

inline MessageHeader* headerOf(void* body) {
    return static_cast<MessageHeader*>(body);
}

std::uint64_t readId8(const std::uint8_t (&bytes)[8]);
void writeId8(std::uint8_t (&bytes)[8], std::uint64_t value);

} // namespace ombrel::wire
