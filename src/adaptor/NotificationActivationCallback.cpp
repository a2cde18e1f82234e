#include "adaptor/NotificationActivationCallback.h"

#include "adaptor/TovaToastActionAdaptorModule.h"

HRESULT STDMETHODCALLTYPE CNotificationActivationCallback::Activate(LPCWSTR, LPCWSTR invokedArgs,
                                                                    const NOTIFICATION_USER_INPUT_DATA* data,
                                                                    ULONG count) {
    _AtlModule.OnActivate(invokedArgs, data, count);
    return S_OK;
}
