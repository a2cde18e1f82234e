#include "adaptor/TovaToastActionAdaptorModule.h"

#include "adaptor/Activation.h"

ModuleStatus CTovaToastActionAdaptorModule::OnActivate(LPCWSTR arguments,
                                                       const NOTIFICATION_USER_INPUT_DATA* data,
                                                       ULONG count) {
    return Dravik::handleActivation(m_alertActor, arguments, data, count);
}
