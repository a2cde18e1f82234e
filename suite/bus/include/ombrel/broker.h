// The bus broker: one per machine, listening on the machine's bus socket. It runs on a thread of its own
// from construction until stop() or destruction. The module host owns one; tests start one in-process.
#pragma once

#include <filesystem>
#include <memory>

namespace ombrel {

class BusTrace;

class Broker {
public:
    // Binds the socket (default: busSocketPath()) and starts serving. Throws std::runtime_error when the
    // socket cannot be bound or another broker already serves it. A trace, when given, receives every
    // message the broker routes (publish, request, reply), on the broker's thread.
    explicit Broker(const std::filesystem::path& socket = {}, std::shared_ptr<BusTrace> trace = nullptr);
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Stops serving and removes the socket; handles still connected get no further messages. Idempotent.
    void stop();

    const std::filesystem::path& socketPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ombrel
