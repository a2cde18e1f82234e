#include "messaging/settings/SettingsMessageKeys.h"

namespace Ostrel {

const std::wstring SettingsMessageKeys::name = L"name";
const std::wstring SettingsMessageKeys::isPrefix = L"isPrefix";
const std::wstring SettingsMessageKeys::properties = L"properties";
const std::wstring SettingsMessageKeys::responses = L"responses";
const std::wstring SettingsMessageKeys::status = L"status";
const std::wstring SettingsMessageKeys::value = L"value";
const std::wstring SettingsMessageKeys::isVolatile = L"volatile";

const std::wstring SettingsMessageKeys::publisher = L"";

const std::wstring SettingsMessageKeys::getPropertyRequest = L"SETTINGS_MANAGER_GET_PROPERTY";
const std::wstring SettingsMessageKeys::setPropertyRequest = L"SETTINGS_MANAGER_SET_PROPERTY";
const std::wstring SettingsMessageKeys::removePropertyRequest = L"SETTINGS_MANAGER_REMOVE_PROPERTY";
const std::wstring SettingsMessageKeys::getPropertiesRequest = L"SettingsManager.GetProperties.Request";
const std::wstring SettingsMessageKeys::setPropertiesRequest = L"SettingsManager.SetProperties.Request";
const std::wstring SettingsMessageKeys::removePropertiesRequest = L"SettingsManager.RemoveProperties.Request";

const std::wstring SettingsMessageKeys::propertySetNotification = L"SETTINGS_MANAGER_PROPERTY_SET";
const std::wstring SettingsMessageKeys::propertyRemovedNotification = L"SETTINGS_MANAGER_PROPERTY_REMOVED";
const std::wstring SettingsMessageKeys::notifySetPrefix = L"SettingsManager.Notify.Set.";
const std::wstring SettingsMessageKeys::notifyDeletePrefix = L"SettingsManager.Notify.Delete.";

} // namespace Ostrel
