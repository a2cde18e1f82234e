// The callables that the bus client hands out and takes in.
#pragma once

#include "messaging/message/Message.h"
#include "messaging/message/Reply.h"

#include "module/status/ModuleStatus.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Ostrel {

// A subscription's handler; its status goes back to the host as the result of the delivery.
using MessageHandler = std::function<ModuleStatus(std::shared_ptr<Message>)>;

// The completion of an asynchronous request.
using ReplyHandler = std::function<void(std::shared_ptr<Reply>)>;

// The bus client's one reply entry: (request index, reply message or empty, host status).
using ReplyFunction =
    std::function<ModuleStatus(std::uint64_t, const std::shared_ptr<Message>&, ModuleStatus)>;

} // namespace Ostrel
