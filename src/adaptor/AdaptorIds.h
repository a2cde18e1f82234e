// The identities of the toast action adaptor's COM server: its class, type library and AppID.
#pragma once

#include "wincompat/windows.h"

// The toast activator class.
inline constexpr CLSID CLSID_NotificationActivationCallback = {
    0x1091E03B, 0x4449, 0x452B, {0x88, 0x8F, 0x33, 0x20, 0x93, 0x6C, 0x3B, 0x30}};
// The type library "AvTovaToastActionAdaptorLib".
inline constexpr GUID LIBID_AvTovaToastActionAdaptorLib = {
    0xC4D314A6, 0x5B3B, 0x46DD, {0x91, 0x69, 0xFB, 0x34, 0xB7, 0x59, 0x5C, 0x8D}};
// The AppID, the value of the registration scripts' replacement "APPID".
inline constexpr wchar_t kTovaToastActionAdaptorAppId[] = L"{97A8CBA8-5BA5-435F-A9B1-F55E95762880}";

// The program's resources.
inline constexpr UINT IDR_TOVATOASTACTIONADAPTOR = 101;         // "REGISTRY": the AppID script
inline constexpr UINT IDR_NOTIFICATIONACTIVATIONCALLBACK = 106; // "REGISTRY": the class script
