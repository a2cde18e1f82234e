// The module's removal of a toast from the notification history, on a "tova.removeToast" request.
#include "module/Common/ToastManager.h"

#include "foundation/Logging/Log.h"
#include "messaging/json/JSONParser.h"
#include "messaging/message/Message.h"
#include "module/Common/Toast.h"

namespace Ostrel {

ModuleStatus ToastManager::removeToast(std::shared_ptr<Message> message) {
    if (!message)
        return MODULE_STATUS_SUCCESS;

    TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_NORMAL, L"ToastManager: Entering removeToast for %ls",
                L"ToastManager");

    JSONParser parser;
    if (!parser.parse(message->getData())) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManager removeToast: unable to parse message data. Returning");
        return MODULE_STATUS_INVALID_PARAMETER;
    }

    const std::wstring viewerPayload = L"viewer_payload";
    std::wstring applicationId;
    std::wstring productId;
    std::wstring group;
    std::wstring tag;
    if (!parser.getNestedString(viewerPayload, L"AppUserModelId", applicationId)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManager removeToast: unable to parse appUserModelId from message data. "
                    L"Returning");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    // Required of every removal request, though the removal does not use it.
    if (!parser.getNestedString(viewerPayload, L"productid", productId)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManager removeToast: unable to parse productid from message data. Returning");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    if (!parser.getNestedString(viewerPayload, L"group", group)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManager removeToast: unable to parse group from message data. Returning");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    if (!parser.getNestedString(viewerPayload, L"tag", tag)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManager removeToast: unable to parse tag from message data. Returning");
        return MODULE_STATUS_INVALID_PARAMETER;
    }

    if (!removeFromHistory(tag, group, applicationId)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to remove toast for tag %ls, group %ls, appUserModelId %ls", tag.c_str(),
                    group.c_str(), applicationId.c_str());
        return MODULE_STATUS_UNSUCCESSFUL;
    }
    TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_NORMAL, L"ToastManager: Exiting removeToast for %ls",
                L"ToastManager");
    return MODULE_STATUS_SUCCESS;
}

bool ToastManager::removeFromHistory(const std::wstring& tag, const std::wstring& group,
                                     const std::wstring& applicationId) {
    return Dravik::Toast::removeToast(tag, group, applicationId);
}

} // namespace Ostrel
