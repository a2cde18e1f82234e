// An alert that the alert manager asks this viewer to show: filtered by its viewer type, its toast queued
// for display, and the alert manager answered.
#include "foundation/Logging/Log.h"
#include "module/Common/AlertInfo.h"
#include "module/Module/ToastMessageKeys.h"
#include "module/Module/TovaModuleImpl.h"

#include "messaging/json/JSONParser.h"

namespace Ostrel {

namespace {

const wchar_t* const kWindowsActionCenter = L"windows-action-center";
const wchar_t* const kAlertPublisher = L"TovaModuleImpl";

} // namespace

ModuleStatus TovaModuleImpl::showAlertMessageHandler(std::shared_ptr<Message> message) {
    if (!message) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR, L"message is NULL. Returning...");
        return MODULE_STATUS_DATA_ERROR;
    }

    Dravik::AlertInfo alert;
    if (!Dravik::parseAlertInfo(message->getData(), alert)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to parse payload for message: %ls", message->getName().c_str());
        return MODULE_STATUS_DATA_ERROR;
    }

    JSONParser content;
    if (!content.parse(alert.content)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse message data. Returning");
        return MODULE_STATUS_DATA_ERROR;
    }
    std::wstring viewerType;
    if (!content.getString(ToastMessageKeys::viewerType, viewerType)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse viewertype from message data. Returning");
        return MODULE_STATUS_DATA_ERROR;
    }
    if (viewerType != kWindowsActionCenter) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"viewer type is not windows-action-center ignore alert.");
        return MODULE_STATUS_DATA_ERROR;
    }

    ModuleStatus queued =
        displayToastEnqueue(Message::create(message->getName(), kAlertPublisher, alert.content));
    const std::wstring replyName =
        queued != MODULE_STATUS_SUCCESS
            ? L"AlertManager.Viewer." + std::wstring(L"TOVA") + L".Failed." + alert.instanceId
            : L"AlertManager.Alert." + alert.id + L".Shown." + alert.instanceId;
    return publish(message->createReply(replyName, L"", L""));
}

} // namespace Ostrel
