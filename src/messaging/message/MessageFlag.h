// The flag bits of a message header that this system reads or writes. Each value is a bit number of
// MessageHeader::flags (bit 0 is the least significant); the other bits travel as they were received.
#pragma once

#include <cstdint>

namespace Ostrel {

enum class MessageFlag : std::uint32_t {
    Reply = 0,            // the message answers a request
    ReplyWanted = 1,      // the message is a request that asks for a reply (set by the host)
    NoNonReplyCopy = 3,   // a reply that gets no non-reply copy when published
    NonReplyCopyMade = 4, // a reply whose non-reply copy has been published
};

} // namespace Ostrel
