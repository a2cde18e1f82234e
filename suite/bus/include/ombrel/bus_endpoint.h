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

// OMBREL_CONNECT_TIMEOUT_MS: how long createHandle, or a subscription waiting for the broker's answer,
// goes on while no broker listens on the socket (default 2000 ms). While one listens they wait longer
// (docs/bus.md, "Connecting under load").
inline constexpr const char* kEnvConnectTimeout = "OMBREL_CONNECT_TIMEOUT_MS";
std::chrono::milliseconds connectTimeout();

} // namespace ombrel
