// The class of the COM tests' local server (programs/com_local_server.cpp).
#pragma once

#include "wincompat/combaseapi.h"

namespace comtest {

// {8E3B6C21-5A0F-4D7B-B1C9-62F4D0A8E355}
inline constexpr CLSID kLocalServerClass = {
    0x8E3B6C21, 0x5A0F, 0x4D7B, {0xB1, 0xC9, 0x62, 0xF4, 0xD0, 0xA8, 0xE3, 0x55}};

} // namespace comtest
