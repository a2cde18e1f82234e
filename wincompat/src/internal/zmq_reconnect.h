// How a socket that connects to a server of this machine (the bus's broker, the notification service) tries
// again while the server is not there: first after kReconnectFirst, then each time twice as long, up to
// kReconnectCeiling. So a client whose server died costs next to nothing however long it waits, and still
// finds a new server within about a second. Each connection that succeeds starts the next series from the
// first interval again (ZeroMQ makes a new connecter for it).
//
// Include after <zmq.hpp> or internal/zmq.h: the bus links ZeroMQ, wincompat loads it on first use, so the
// helper is file-local to each user and binds to the ZeroMQ that user sees.
#pragma once

#include <chrono>

namespace wincompat {

inline constexpr std::chrono::milliseconds kReconnectFirst(20);
inline constexpr std::chrono::milliseconds kReconnectCeiling(1000);

namespace {

inline void paceReconnects(zmq::socket_t& socket) {
    socket.set(zmq::sockopt::reconnect_ivl, static_cast<int>(kReconnectFirst.count()));
    socket.set(zmq::sockopt::reconnect_ivl_max, static_cast<int>(kReconnectCeiling.count()));
}

} // namespace

} // namespace wincompat
