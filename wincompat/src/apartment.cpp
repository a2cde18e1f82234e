// The per-thread apartment count.
#include "internal/apartment.h"

#include "wincompat/roapi.h"

namespace wincompat {
namespace {

struct ThreadApartment {
    ApartmentKind kind = ApartmentKind::MultiThreaded;
    unsigned count = 0;
};

thread_local ThreadApartment apartment;

} // namespace

HRESULT enterApartment(ApartmentKind kind) {
    if (apartment.count == 0) {
        apartment.kind = kind;
        apartment.count = 1;
        return S_OK;
    }
    if (apartment.kind != kind)
        return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
}

bool leaveApartment() {
    if (apartment.count == 0)
        return false;
    --apartment.count;
    return true;
}

std::optional<ApartmentKind> currentApartment() {
    if (apartment.count == 0)
        return std::nullopt;
    return apartment.kind;
}

} // namespace wincompat
