// The binding that loads the host's bus library itself: it owns the loaded library and one bus handle
// taken from the library's table, and forwards every operation to an inner shim over that handle and
// table (normally a MessageBusShimImpl). No lock of its own; usable from any thread.
#pragma once

#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageBusShim.h"

#include "foundation/dll/LibrarySpec.h"
#include "foundation/dll/SharedLibrary.h"

#include <memory>

namespace Ostrel {

class MessageBusLib : public MessageBusShim {
public:
    // The host's bus library: "Ombrel.dll", looked for in the program's folder, then in the module host's
    // install folder.
    static const LibrarySpec defaultLibrary;

    // An empty library is loaded from a copy of defaultLibrary; an empty shim is made as a
    // MessageBusShimImpl over the new handle and table. Throws ModuleException when the library cannot be
    // loaded, when its CreateObject gives no table, or when the table gives no handle.
    MessageBusLib(std::shared_ptr<SharedLibrary> library, std::shared_ptr<MessageBusShim> shim);
    MessageBusLib(const MessageBusLib&) = delete;
    MessageBusLib& operator=(const MessageBusLib&) = delete;
    // Drops the inner shim, releases the handle (a failure is only logged), then drops the library.
    ~MessageBusLib() override;

    ModuleStatus publish(const std::shared_ptr<Message>& message, bool ex) override;
    ModuleStatus request(const std::shared_ptr<Message>& message, std::uint64_t requestIndex,
                         ReplyFunction* replyContext, const std::uint64_t& timeoutMs, bool ex) override;
    ModuleStatus unregisterReplyCallback() override;
    std::uint32_t subscribe(const std::wstring& name, MessageHandler* messageContext) override;
    std::uint32_t subscribeFilter(const std::wstring& pattern, MessageHandler* messageContext) override;
    ModuleStatus unsubscribe(std::uint32_t subscriptionId) override;

private:
    ModuleStatus releaseBusHandle();

    // Destroyed in reverse order by hand (see the destructor): the shim, the handle, then the library.
    std::shared_ptr<SharedLibrary> m_library;
    std::shared_ptr<MessageBusShim> m_shim;
    void* m_handle = nullptr;
    const HostBusFunctions* m_functions = nullptr;
};

} // namespace Ostrel
