// The calling thread's apartment, shared by the Windows Runtime and COM initialisation functions: the
// kind the thread joined first and how many times it joined.
#pragma once

#include "wincompat/types.h"

#include <optional>

namespace wincompat {

enum class ApartmentKind { SingleThreaded, MultiThreaded };

// S_OK for the first join of the thread, S_FALSE for another join of the same kind (counted),
// RPC_E_CHANGED_MODE for the other kind (not counted).
HRESULT enterApartment(ApartmentKind kind);
// Undoes one counted join; false when the thread is in no apartment.
bool leaveApartment();
// The thread's apartment, if it joined one.
std::optional<ApartmentKind> currentApartment();

} // namespace wincompat
