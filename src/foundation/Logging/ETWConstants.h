// The fixed identities of the ETW back end: the event class, the default application's configuration and
// the registry places of the per-application configuration.
#pragma once

#include "wincompat/windows.h"

namespace ETWLogging {

// The class of every event the back end sends.
constexpr GUID ETW_EVENT_CLASS_GUID = {
    0xCD1DAAD0, 0x54CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
constexpr UCHAR ETW_EVENT_TYPE = 1;
constexpr USHORT ETW_EVENT_VERSION = 2;

namespace internal {

constexpr const wchar_t* DEFAULT_APPLICATION_NAME = L"Nelo";
constexpr const wchar_t* APPLICATIONS_ROOT_KEY = L"SOFTWARE\\Varnex.logging";
constexpr const wchar_t* ETL_FILE_NAME = L"vxlogs.etl";

// The default application's configuration.
constexpr const wchar_t* DEFAULT_APPLICATION_KEY = L"SOFTWARE\\Varnex\\Logging";
constexpr const wchar_t* DEFAULT_CONTROLLER_KEY = L"SOFTWARE\\Varnex\\Logging\\Controller";
constexpr const wchar_t* DEFAULT_PROVIDER_KEY = L"SOFTWARE\\Varnex\\Logging\\Provider";
constexpr const wchar_t* DEFAULT_LOG_FOLDER = L"\\Varnex\\VXLOGS";
constexpr const wchar_t* DEFAULT_ETL_FOLDER = L"\\Varnex\\VXLOGS\\ETW";
constexpr const wchar_t* DEFAULT_OWNER_MUTEX_NAME = L"Global\\Varnex.{0696D115-BE52-46c3-BFEE-D73A305B6581}";
constexpr GUID DEFAULT_SESSION_GUID = {
    0x491FB070, 0x54CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
constexpr const wchar_t* DEFAULT_SESSION_NAME = L"Varnex.{E4367DA7-2B80-47f3-86D2-7626A18FC6F4}";
constexpr GUID DEFAULT_PROVIDER_GUID = {
    0xE16CA450, 0x55CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};

} // namespace internal
} // namespace ETWLogging
