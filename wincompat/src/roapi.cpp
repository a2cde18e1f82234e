// RoInitialize and RoUninitialize over the thread's apartment.
#include "wincompat/roapi.h"

#include "internal/apartment.h"

HRESULT WINAPI RoInitialize(RO_INIT_TYPE type) {
    switch (type) {
    case RO_INIT_SINGLETHREADED:
        return wincompat::enterApartment(wincompat::ApartmentKind::SingleThreaded);
    case RO_INIT_MULTITHREADED:
        return wincompat::enterApartment(wincompat::ApartmentKind::MultiThreaded);
    }
    return E_INVALIDARG;
}

void WINAPI RoUninitialize() {
    wincompat::leaveApartment();
}
