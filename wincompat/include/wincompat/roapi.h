// Windows Runtime initialisation: a per-thread apartment count.
#pragma once

#include "wincompat/types.h"

enum RO_INIT_TYPE { RO_INIT_SINGLETHREADED = 0, RO_INIT_MULTITHREADED = 1 };
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))
HRESULT WINAPI RoInitialize(RO_INIT_TYPE type);
void WINAPI RoUninitialize();
