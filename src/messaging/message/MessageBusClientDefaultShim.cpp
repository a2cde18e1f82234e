// The default constructor's path to the host's bus: the client loads the bus library itself. Everything
// that this path needs is in this file.
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusLib.h"

namespace Ostrel {

MessageBusClient::MessageBusClient() : MessageBusClient(makeDefaultShim(), nullptr) {}

std::shared_ptr<MessageBusShim> MessageBusClient::makeDefaultShim() {
    return std::make_shared<MessageBusLib>(nullptr, nullptr);
}

} // namespace Ostrel
