// The registration of the application identity under which toasts are shown.
#include "foundation/Logging/Log.h"
#include "module/Module/ToastMessageKeys.h"
#include "module/Module/TovaModuleImpl.h"

#include "messaging/json/JSONParser.h"
#include "messaging/settings/SettingsManagerClient.h"

namespace Ostrel {

ModuleStatus TovaModuleImpl::registerAppUserModelId(std::shared_ptr<Message> message) {
    if (!message || !m_settings) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"message or settingsManager is NULL. Returning...");
        return MODULE_STATUS_DATA_ERROR;
    }

    JSONParser parser;
    if (!parser.parse(message->getData())) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR, L"Failed to parse message data.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }

    std::wstring appUserModelId;
    if (!parser.getNestedString(ToastMessageKeys::viewerPayload, ToastMessageKeys::appUserModelId,
                                appUserModelId)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to get App User Model Id from message data.");
        return MODULE_STATUS_DATA_ERROR;
    }

    std::wstring productId;
    if (!parser.getNestedString(ToastMessageKeys::viewerPayload, ToastMessageKeys::productId, productId)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl registerAppUserModelId: failed to get "
                    L"productid from message data. Returning");
        return MODULE_STATUS_DATA_ERROR;
    }

    if (!m_settings->setProperty(ToastMessageKeys::appUserModelId, appUserModelId, settingsTimeoutMs)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"TovaModuleImpl registerAppUserModelId: failed to set "
                    L"AppUserModelId in SettingsManager. Returning");
        return MODULE_STATUS_UNSUCCESSFUL;
    }

    if (!m_settings->setProperty(ToastMessageKeys::productId, productId, settingsTimeoutMs)) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to set productid in SettingsManager. Returning");
        return MODULE_STATUS_UNSUCCESSFUL;
    }

    TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL,
                L"Successfully registered App User Model Id.");
    return MODULE_STATUS_SUCCESS;
}

} // namespace Ostrel
