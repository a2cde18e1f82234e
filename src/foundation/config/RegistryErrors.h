// Win32 error codes of scrambled values that the platform headers do not carry.
#pragma once

#include "wincompat/windows.h"

#ifndef ERROR_ENCRYPTION_FAILED
#define ERROR_ENCRYPTION_FAILED 6000L
#endif
#ifndef ERROR_DECRYPTION_FAILED
#define ERROR_DECRYPTION_FAILED 6001L
#endif
