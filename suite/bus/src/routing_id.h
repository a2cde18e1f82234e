// The ZeroMQ routing id of a handle's delivery or reply socket: the role byte (never zero, as ZeroMQ
// requires) followed by the handle's token.
#pragma once

#include "wire.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ombrel {

using RoutingId = std::array<unsigned char, 9>;

inline RoutingId routingId(wire::Role role, std::uint64_t token) {
    RoutingId id{};
    id[0] = static_cast<unsigned char>(role);
    std::memcpy(id.data() + 1, &token, sizeof(token));
    return id;
}

} // namespace ombrel
