#include "module/Common/ToastManager.h"

#include "foundation/Logging/Log.h"
#include "messaging/json/JSONParser.h"
#include "messaging/message/Message.h"

namespace Ostrel {

namespace {

const std::wstring viewerPayload = L"viewer_payload";
const std::wstring tracking = L"tracking";

} // namespace

bool ToastManager::getUserData(std::shared_ptr<Message> message, ToastUserData& userData) {
    if (!message)
        return false;

    JSONParser parser;
    if (!parser.parse(message->getData())) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR, L"unable to parse message data. Returning");
        return false;
    }

    if (!parser.getNestedString(viewerPayload, L"xml", userData.xml)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse XML string from message data. Returning");
        return false;
    }
    if (!parser.getNestedString(viewerPayload, L"target_product", userData.product)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse productid from message data. Returning");
        return false;
    }
    if (!parser.getNestedString(viewerPayload, L"tag", userData.tag)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse tag from message data. Returning");
        return false;
    }

    // The alert's ids only name the ".Dismissed." message; a request without them is still shown.
    if (!parser.getNestedString(viewerPayload, L"id", userData.alertId))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse id from message data. Returning");
    if (!parser.getNestedString(viewerPayload, L"instanceId", userData.instanceId))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse instanceId from message data. Returning");

    if (!parser.getNestedString(viewerPayload, L"group", userData.group)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse group from message data. Returning");
        return false;
    }
    if (!parser.getNestedBool(viewerPayload, L"suppressed", userData.suppressed)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse isSuppressed from message data. Returning");
        return false;
    }
    if (!parser.getString(L"viewer_type", userData.viewerType)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse viewertype from message data. Returning");
        return false;
    }
    if (!parser.getNestedString(tracking, L"Pyx.Session.ID", userData.sessionId)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"unable to parse sessionid from message data. Returning");
        return false;
    }

    // Telemetry members: each keeps its default when missing.
    if (!parser.getNestedInt(tracking, L"Cohort.Id", userData.cohortId))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"unable to parse cohortId from message data. Returning");
    if (!parser.getNestedInt(tracking, L"Pyx.Target.Segment.ID", userData.segmentId))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"unable to parse segmentId from message data. Returning");
    if (!parser.getNestedString(tracking, L"Pyx.Message.ID", userData.messageId))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"unable to parse messageID from message data. Returning");
    if (!parser.getNestedString(tracking, L"Pyx.Message.Name", userData.messageName))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"unable to parse messageName from message data. Returning");

    if (!getLaunchArguments(userData.xml, userData.clientId, userData.clickSource))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"Unable to get the Pyx data for clientId and clickSrc");

    if (!getDismissalActions(parser, userData.dismissalActions))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"unable to parse alertDismissalMsg from message data.");
    if (!getTimeoutActions(parser, userData.timeoutActions))
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"unable to parse alertDismissalMsg from message data.");

    if (!parser.getNestedInt(viewerPayload, L"expiration_in_seconds", userData.expiration)) {
        userData.expiration = -2;
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"unable to parse optional parameter expirationTime from message data. Returning");
    }
    return true;
}

} // namespace Ostrel
