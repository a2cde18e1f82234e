#include "messaging/message/MessageBusLib.h"

#include "messaging/message/MessageBusShimImpl.h"

#include "foundation/Logging/Log.h"
#include "foundation/platform/performance/PerfTimer.h"
#include "module/status/ModuleException.h"

#include <utility>

namespace Ostrel {

namespace {

constexpr const wchar_t* sourceFile = L"MessageBusLib.cpp";
constexpr const wchar_t* constructorName = L"Ostrel::MessageBusLib::MessageBusLib";
constexpr const wchar_t* destructorName = L"Ostrel::MessageBusLib::~MessageBusLib";

} // namespace

const LibrarySpec MessageBusLib::defaultLibrary{L"Ombrel.dll", {L"$(App.Folder)", L"$(Solune.InstallDir)"}};

MessageBusLib::MessageBusLib(std::shared_ptr<SharedLibrary> library, std::shared_ptr<MessageBusShim> shim)
    : m_library(std::move(library)), m_shim(std::move(shim)) {
    internal::PerfTimer timer(L"MessageBusLib::MessageBusLib");

    if (!m_library)
        m_library = std::make_shared<SharedLibrary>(defaultLibrary);

    auto createObject = reinterpret_cast<BusCreateObjectFunction>(
        reinterpret_cast<void*>(m_library->getFunctions()->CreateObject));
    m_functions = static_cast<const HostBusFunctions*>(createObject(hostBusInterfaceVersion));
    if (m_functions == nullptr) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, sourceFile, constructorName,
                    L"Failed to get message bus functions object. Throwing ModuleException.");
        throw ModuleException("Failed to get message bus functions object");
    }

    const ModuleStatus status = m_functions->createHandle(&m_handle);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, sourceFile, constructorName,
                    L"Failed to get message bus handle. Error code: %ls(%lu). Throwing ModuleException.",
                    moduleStatusToString(status), status);
        throw ModuleException("Failed to get message bus handle");
    }

    if (!m_shim)
        m_shim = std::make_shared<MessageBusShimImpl>(m_handle, m_functions);
}

MessageBusLib::~MessageBusLib() {
    // The inner shim goes first: a MessageBusShimImpl withdraws its reply callback while the handle is valid.
    m_shim.reset();
    try {
        const ModuleStatus status = releaseBusHandle();
        if (status != MODULE_STATUS_SUCCESS)
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, sourceFile, destructorName,
                        L"Failed to release message bus. Error code %ls(%lu).", moduleStatusToString(status),
                        status);
    } catch (...) {
        // Nothing may leave a destructor; the library is freed all the same.
    }
    m_library.reset();
}

ModuleStatus MessageBusLib::releaseBusHandle() {
    return m_functions->releaseHandle(m_handle);
}

ModuleStatus MessageBusLib::publish(const std::shared_ptr<Message>& message, bool ex) {
    return m_shim->publish(message, ex);
}

ModuleStatus MessageBusLib::request(const std::shared_ptr<Message>& message, std::uint64_t requestIndex,
                                    ReplyFunction* replyContext, const std::uint64_t& timeoutMs, bool ex) {
    return m_shim->request(message, requestIndex, replyContext, timeoutMs, ex);
}

ModuleStatus MessageBusLib::unregisterReplyCallback() {
    return m_shim->unregisterReplyCallback();
}

std::uint32_t MessageBusLib::subscribe(const std::wstring& name, MessageHandler* messageContext) {
    return m_shim->subscribe(name, messageContext);
}

std::uint32_t MessageBusLib::subscribeFilter(const std::wstring& pattern, MessageHandler* messageContext) {
    return m_shim->subscribeFilter(pattern, messageContext);
}

ModuleStatus MessageBusLib::unsubscribe(std::uint32_t subscriptionId) {
    return m_shim->unsubscribe(subscriptionId);
}

} // namespace Ostrel
