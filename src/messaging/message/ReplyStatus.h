// The outcome of waiting for the reply to one request.
#pragma once

#include <cstdint>

namespace Ostrel {

enum ReplyStatus : std::uint32_t {
    REPLY_STATUS_SUCCESS = 0, // the reply message is present
    REPLY_STATUS_PENDING = 1, // not yet waited for to the end
    REPLY_STATUS_TIMEOUT = 2, // no reply before the deadline, or the host reported the request's time-out
    REPLY_STATUS_INVALID = 3, // no outcome to be had: another host error, no message, an abandoned request
};

} // namespace Ostrel
