// The toast action adaptor's module: the executable COM server's module object, with the alert actor that
// turns an activation into bus traffic. Exactly one exists, the program's global _AtlModule.
#pragma once

#include "adaptor/AdaptorIds.h"
#include "adaptor/AlertActor.h"

#include "module/status/ModuleStatus.h"

#include "wincompat/atl/atlbase.h"
#include "wincompat/notificationactivationcallback.h"
#include "wincompat/windows.h"

class CTovaToastActionAdaptorModule : public ATL::CAtlExeModuleT<CTovaToastActionAdaptorModule> {
public:
    DECLARE_LIBID(LIBID_AvTovaToastActionAdaptorLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(IDR_TOVATOASTACTIONADAPTOR, kTovaToastActionAdaptorAppId)

    // Copies the launch arguments and every user input record and runs them on the alert actor; its result.
    ModuleStatus OnActivate(LPCWSTR arguments, const NOTIFICATION_USER_INPUT_DATA* data, ULONG count);

private:
    // Made with no bus: the actor makes its bus client on first need.
    Dravik::AlertActor m_alertActor{nullptr};
};

// The program's module object (defined next to wWinMain).
extern CTovaToastActionAdaptorModule _AtlModule;
