// The future outcome of one request on the bus, with an overall deadline fixed when it was made.
#pragma once

#include "messaging/message/Message.h"
#include "messaging/message/ReplyStatus.h"

#include <cstdint>
#include <memory>

namespace Ostrel {

class Reply {
public:
    virtual ~Reply() = default;

    // The current status; never waits.
    virtual ReplyStatus getStatus() const = 0;
    // The reply message once the status is REPLY_STATUS_SUCCESS, else empty; never waits.
    virtual std::shared_ptr<Message> getMessage() const = 0;
    // Waits to the end while the status is pending; a final status is returned at once.
    virtual ReplyStatus wait() = 0;
    // Waits at most the given time for the outcome; when it has not come, the status stays as it was.
    virtual ReplyStatus waitFor(std::uint64_t milliseconds) = 0;
};

} // namespace Ostrel
