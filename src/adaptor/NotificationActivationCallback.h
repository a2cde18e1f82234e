// The toast activator class: Windows makes one object per activation and calls Activate on the server's
// main thread.
#pragma once

#include "adaptor/AdaptorIds.h"

#include "wincompat/atl/atlcom.h"
#include "wincompat/notificationactivationcallback.h"

class CNotificationActivationCallback
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CNotificationActivationCallback, &CLSID_NotificationActivationCallback>,
      public INotificationActivationCallback {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_NOTIFICATIONACTIVATIONCALLBACK)
    DECLARE_NOT_AGGREGATABLE(CNotificationActivationCallback)

    BEGIN_COM_MAP(CNotificationActivationCallback)
    COM_INTERFACE_ENTRY_IID(IID_INotificationActivationCallback, INotificationActivationCallback)
    END_COM_MAP()

    // Hands the launch arguments and the user inputs to the module; S_OK whatever the handling gives. The
    // application id is not used.
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                       const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) override;
};
