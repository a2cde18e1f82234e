// Where the broker listens, and the settings that the bus library reads from the environment.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace ombrel {

// <machine root>/run/ombrel-bus: the broker's socket.
std::filesystem::path busSocketPath();
// The ZeroMQ address of a socket file ("ipc://" + path). Throws std::runtime_error when the path is too
// long for a socket address.
std::string ipcAddress(const std::filesystem::path& socket);

// OMBREL_CONNECT_TIMEOUT_MS: how long createHandle waits for the broker (default 2000 ms). Also the limit
// of a subscription's round trip to the broker.
inline constexpr const char* kEnvConnectTimeout = "OMBREL_CONNECT_TIMEOUT_MS";
std::chrono::milliseconds connectTimeout();

} // namespace ombrel
