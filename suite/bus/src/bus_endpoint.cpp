/*
 * Locates the bus's local socket under the run folder, turns it into a ZeroMQ ipc address, and
 * reads the connect timeout from the environment.
 */
#include "ombrel/bus_endpoint.h"

#include "wincompat/testing.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/un.h>

namespace ombrel {

std::filesystem::path busSocketPath() {
    return wincompat::runFolder() / "ombrel-bus";
}

std::string ipcAddress(const std::filesystem::path& socket) {
    std::string path = socket.string();
    // The >= leaves room for the terminating NUL that a socket address needs after the path.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        throw std::runtime_error("bus socket path too long for a socket address: " + path);
    return "ipc://" + path;
}

std::chrono::milliseconds connectTimeout() {
    const char* text = std::getenv(kEnvConnectTimeout);
    unsigned long value = 0;
    if (text != nullptr) {
        auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
        // The whole value must parse: "1500" gives 1500 ms, while "15s", an empty or a negative
        // value falls back to 2000 ms.
        if (error == std::errc() && *end == '\0')
            return std::chrono::milliseconds(value);
    }
    return std::chrono::milliseconds(2000);
}

} // namespace ombrel
