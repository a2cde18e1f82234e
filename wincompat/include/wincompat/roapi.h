// Windows Runtime initialisation: a per-thread apartment count.
#pragma once

#include "wincompat/combaseapi.h"
#include "wincompat/types.h"

enum RO_INIT_TYPE { RO_INIT_SINGLETHREADED = 0, RO_INIT_MULTITHREADED = 1 };
HRESULT WINAPI RoInitialize(RO_INIT_TYPE type);
void WINAPI RoUninitialize();
