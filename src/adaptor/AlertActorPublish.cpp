// The "publish" action: one message named by the action, from the action's publisher, with its user data.
#include "adaptor/AlertActor.h"
#include "foundation/Logging/Log.h"

namespace Dravik {

ModuleStatus AlertActor::publishMessage(std::wstring arguments) {
    Ostrel::JSONFormatter document;
    document.parse(arguments); // text that does not parse fails the reads below

    std::wstring messageName;
    if (!document.getString(L"messageName", messageName)) {
        TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to get messageName from %ls. Returning", arguments.c_str());
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    std::wstring userData;
    if (!document.getString(L"userData", userData)) {
        TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR, L"Failed to get userData from %ls. Returning",
                    arguments.c_str());
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    std::wstring publisher;
    if (!document.getString(L"publisher", publisher)) {
        TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to get Publisher from %ls. Returning", arguments.c_str());
        return MODULE_STATUS_UNSUCCESSFUL;
    }

    if (!ensureBus()) {
        TOVA_LOG_AS(L"AlertActor", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to get message bus instance. Returning.");
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    return publishWithResult(messageName, publisher, userData);
}

} // namespace Dravik
