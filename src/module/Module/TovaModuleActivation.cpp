// The activation of a toast: the stored request of the clicked toast is looked up, the click is reported
// as telemetry and the request's follow-up message goes to the product that asked for the toast.
#include "foundation/Logging/Log.h"
#include "module/Base/ExceptionGuard.h"
#include "module/Common/ToastManager.h"
#include "module/Module/ToastMessageKeys.h"
#include "module/Module/TovaModuleImpl.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/json/JSONParser.h"
#include "messaging/settings/SettingsManagerClient.h"

#include <utility>

namespace Ostrel {

namespace {

const wchar_t* const kSessionPrefix = L"session.";
const wchar_t* const kFlagPrefix = L"TOVA/";
const wchar_t* const kSuppressedFlag = L"/Hit.Label.3";
const wchar_t* const kActionCenterFlag = L"/Hit.Label.4";
const wchar_t* const kActionSuffix = L".action";
const wchar_t* const kActivationEvent = L"pyx_tova_requesting_product_action";
const wchar_t* const kActivatorClassId = L"1091E03B-4449-452B-888F-3320936C3B30";

const wchar_t* flagText(bool flag) {
    return flag ? L"1" : L"0";
}

} // namespace

ModuleStatus TovaModuleImpl::tovaActivated(std::shared_ptr<Message> message) {
    if (!message || !m_analytics || !m_settings) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR, L"message is NULL. Returning...");
        return MODULE_STATUS_DATA_ERROR;
    }

    std::wstring sessionId;
    std::wstring action;
    std::wstring payload;
    std::wstring group;
    std::wstring clientId = L"NA";
    std::wstring clickSource = L"NA";
    std::wstring cohortId = L"0";
    std::wstring segmentId = L"0";
    std::wstring messageId = L"NA";

    JSONParser activation;
    if (!activation.parse(message->getData())) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl::tovaActivated: unable to parse message data. Returning");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    if (!activation.getString(ToastMessageKeys::sessionId, sessionId)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl::tovaActivated: unable to parse sessionid from message data. Returning");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    activation.getString(ToastMessageKeys::action, action);
    TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL, L"User took action: %ls", action.c_str());

    if (!m_settings->getProperty(kSessionPrefix + sessionId, payload, settingsTimeoutMs)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl::tovaActivated: unable to get payload saved in settingsManager for "
                    L"sessionid %ls. Returning",
                    sessionId.c_str());
        return MODULE_STATUS_INVALID_PARAMETER;
    }

    bool suppressed = false;
    if (!m_settings->getPropertyBool(kFlagPrefix + sessionId + kSuppressedFlag, suppressed,
                                     settingsTimeoutMs))
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_WARNING,
                    L"Could not retrieve suppressed value from settings.");
    bool actionCenter = false;
    if (!m_settings->getPropertyBool(kFlagPrefix + sessionId + kActionCenterFlag, actionCenter,
                                     settingsTimeoutMs))
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_WARNING,
                    L"Could not retrieve action center value from settings.");

    JSONParser request;
    if (!request.parse(payload)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl::tovaActivated: unable to parse payload for session id %ls. Returning",
                    sessionId.c_str());
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    if (!request.getNestedString(ToastMessageKeys::viewerPayload, ToastMessageKeys::group, group)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl::tovaActivated: unable to parse group from payload for session id %ls. "
                    L"Returning",
                    sessionId.c_str());
        return MODULE_STATUS_INVALID_PARAMETER;
    }

    const std::pair<const wchar_t*, std::wstring*> parameters[] = {{L"clientid", &clientId},
                                                                   {L"clicksrc", &clickSource},
                                                                   {L"cohortid", &cohortId},
                                                                   {L"segmentid", &segmentId},
                                                                   {L"messageid", &messageId}};
    for (const auto& [name, value] : parameters) {
        if (!ToastManager::getArgumentsFromJSON(message->getData(), name, *value))
            TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_WARNING,
                        L"Unable to find the value of the param %s", name);
    }

    const std::wstring actionName = group + kActionSuffix;
    callWithExceptionGuard([&]() -> ModuleStatus {
        AnalyticsWrapper::Dimensions dimensions{
            {L"Event.Action", L"Requesting Product Action"},
            {L"Event.Category", L"Messaging"},
            {L"Hit.Label.1", cohortId},
            {L"Hit.Label.2", segmentId},
            {L"Hit.Label.3", flagText(suppressed)},
            {L"Hit.Label.4", flagText(actionCenter)},
            {L"Hit.Label.5", clientId},
            {L"Hit.Feature", L"TOVA"},
            {L"Hit.Session.Id", sessionId},
            {L"GUID", messageId},
            {L"Hit.Source", clickSource},
            {L"ToastAction", actionName},
            {L"Hit.Trigger", L"1002"},
            {L"TOVA.CLSID", kActivatorClassId},
        };
        m_analytics->reportTelemetry(kActivationEvent, payload, std::move(dimensions));
        return MODULE_STATUS_SUCCESS;
    });

    if (!m_settings->removeProperty(kSessionPrefix + sessionId, settingsTimeoutMs)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl::tovaActivated unable to remove property %ls from settings manager",
                    sessionId.c_str());
        return MODULE_STATUS_UNSUCCESSFUL;
    }

    request.addObject(ToastMessageKeys::actionData, activation);
    ModuleStatus status = publish(Message::create(actionName, getModuleName(), request.toString()));
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl::tovaActivated: Failed to publish. ErrorCode %lu ", status);
        // The click did not reach the product: the stored request goes back, so that a click can still be
        // handled. (A second activation that came meanwhile found no request and published nothing.)
        if (!m_settings->setProperty(kSessionPrefix + sessionId, payload, settingsTimeoutMs))
            TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                        L"TovaModuleImpl::tovaActivated: unable to put back the payload of sessionid %ls",
                        sessionId.c_str());
        return status;
    }

    TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL,
                L"TovaModuleImpl::tovaActivated Exiting tovaActivated for %ls", L"TOVA_MODULE");
    return MODULE_STATUS_SUCCESS;
}

} // namespace Ostrel
