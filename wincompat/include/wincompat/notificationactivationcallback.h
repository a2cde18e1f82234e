// One user input of a toast activation as Windows hands it over: the id of an input element of the toast
// and the value the user entered or picked.
#pragma once

#include "wincompat/types.h"

typedef struct NOTIFICATION_USER_INPUT_DATA {
    LPCWSTR Key;
    LPCWSTR Value;
} NOTIFICATION_USER_INPUT_DATA;
