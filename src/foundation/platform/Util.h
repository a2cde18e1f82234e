// Windows Runtime start and stop for the calling thread, and the OS id.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel {

class Util {
public:
    Util() = default;
    Util(const Util&) = delete;
    Util& operator=(const Util&) = delete;
    virtual ~Util() = default;

    // RoInitialize(RO_INIT_MULTITHREADED).
    virtual HRESULT roInitialize();
    // RoUninitialize.
    virtual void roUninitialize();
    // The OS id of a fresh probe; 0 when it fails.
    virtual unsigned getOSVersionId();
};

} // namespace Ostrel
