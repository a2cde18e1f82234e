// CoInitializeEx, CoInitialize and CoUninitialize over the thread's apartment, which RoInitialize shares.
#include "internal/apartment.h"

#include "wincompat/combaseapi.h"

HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit) {
    if (reserved != nullptr)
        return E_INVALIDARG;
    auto kind = (coInit & COINIT_APARTMENTTHREADED) != 0 ? wincompat::ApartmentKind::SingleThreaded
                                                         : wincompat::ApartmentKind::MultiThreaded;
    return wincompat::enterApartment(kind);
}

HRESULT WINAPI CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void WINAPI CoUninitialize() {
    wincompat::leaveApartment();
}
