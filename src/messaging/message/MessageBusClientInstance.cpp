// The bus client that a program makes for itself when nobody hands it one: the default client, or none
// when the host's bus cannot be had. Never throws.
#include "messaging/message/MessageBusClient.h"

#include "foundation/Logging/Log.h"
#include "module/status/ModuleException.h"

#include <exception>
#include <new>

namespace Ostrel {

namespace {

constexpr const wchar_t* sourceName = L"MessageBusClient";
constexpr const wchar_t* functionName = L"Ostrel::MessageBusClient::getInstance";

} // namespace

std::unique_ptr<MessageBusClient> MessageBusClient::getInstance() {
    try {
        return std::make_unique<MessageBusClient>();
    } catch (const ModuleException& e) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, sourceName, functionName,
                    L"Failed to create message bus client. Caught ModuleException - what: %hs.", e.what());
    } catch (const std::bad_alloc&) {
        TOVA_LOG_AT(
            ETWLogging::LOG_LEVEL_ERROR, sourceName, functionName,
            L"Failed to create message bus client. Caught bad_alloc - Failed to alllocate resources.");
    } catch (const std::exception& e) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, sourceName, functionName,
                    L"Faield to create message bus client. Caught standard exception - what: %hs.", e.what());
    } catch (...) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, sourceName, functionName,
                    L"Failed to create message bus client. Caught unexpected exception.");
    }
    return nullptr;
}

} // namespace Ostrel
