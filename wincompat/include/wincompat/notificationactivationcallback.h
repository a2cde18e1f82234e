// Toast activation: the interface Windows calls on an application's toast activator when the user clicks
// a toast or one of its buttons, and the user input records it hands over (the id of an input element of
// the toast and the value the user entered or picked).
#pragma once

#ifdef _WIN32
#include <notificationactivationcallback.h>
#include <windows.h>
#else

#include "wincompat/combaseapi.h"
#include "wincompat/types.h"

typedef struct NOTIFICATION_USER_INPUT_DATA {
    LPCWSTR Key;
    LPCWSTR Value;
} NOTIFICATION_USER_INPUT_DATA;

inline constexpr IID IID_INotificationActivationCallback = {
    0x53E31837, 0x6600, 0x4A81, {0x93, 0x95, 0x75, 0xCF, 0xFE, 0x74, 0x6F, 0x94}};

struct INotificationActivationCallback : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                               const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) = 0;
};

#endif // _WIN32
