// What the bus client hands a Reply: the shared future outcome of one request. The outcome is the reply
// message (the host answered), the timed-out error (the host reported the request's time-out) or the
// failed error (any other host error). A request abandoned without a value reads as a broken promise.
#pragma once

#include "messaging/message/Message.h"

#include <cerrno>
#include <exception>
#include <future>
#include <memory>
#include <system_error>

namespace Ostrel {

using ReplyPromise = std::promise<std::shared_ptr<Message>>;
using ReplyOutcome = std::shared_future<std::shared_ptr<Message>>;

// The error of a request whose time-out the host reported: generic ECANCELED.
inline std::exception_ptr makeReplyTimedOutError() {
    return std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::operation_canceled)));
}

// The error of a request that the host reported failed: generic ENODATA.
inline std::exception_ptr makeReplyFailedError() {
    return std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::no_message_available)));
}

} // namespace Ostrel
