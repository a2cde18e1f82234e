// What the adaptor's module does with one activation that Windows hands over: copies the launch-argument
// text and every user input record, then lets the alert actor run the activation.
#pragma once

#include "adaptor/AlertActor.h"
#include "adaptor/UserInput.h"

#include "module/status/ModuleStatus.h"

#include "wincompat/notificationactivationcallback.h"
#include "wincompat/windows.h"

namespace Dravik {

// The count records of data, in order, each Key and Value copied (a null text is copied as empty; null
// data gives no inputs).
UserInputList copyUserInputs(const NOTIFICATION_USER_INPUT_DATA* data, ULONG count);

// Runs the activation on actor with the copied arguments (null is taken as empty) and inputs; gives the
// actor's result.
ModuleStatus handleActivation(AlertActor& actor, LPCWSTR arguments, const NOTIFICATION_USER_INPUT_DATA* data,
                              ULONG count);

} // namespace Dravik
