// The default constructor's path to the host's bus: the client loads the bus library itself. Everything
// that this path needs is in this file.
#include "messaging/message/MessageBusClient.h"

#include "module/status/ModuleException.h"

namespace Ostrel {

MessageBusClient::MessageBusClient() : MessageBusClient(makeDefaultShim(), nullptr) {}

std::shared_ptr<MessageBusShim> MessageBusClient::makeDefaultShim() {
    // The bus library loader (MessageBusLib over the shared-library loader) is not part of this build yet;
    // until it is, the bus library cannot be had. Once it exists this becomes
    //     return std::make_shared<MessageBusLib>(nullptr, nullptr);
    throw ModuleException("Failed to load library");
}

} // namespace Ostrel
