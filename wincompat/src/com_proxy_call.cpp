// One call from a proxy to its server: a request over a DEALER socket to the server's ROUTER, and a wait
// for the reply that checks every 100 ms that the server still lives, so that a server that died never
// leaves its caller waiting.
#include "internal/com_server.h"

#include "wincompat/errors.h"

#include "internal/zmq.h"
#include <chrono>

namespace wincompat::com {
namespace {

constexpr std::chrono::milliseconds kLivenessPeriod{100};

HRESULT serverUnavailable() {
    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
}

} // namespace

HRESULT callInstance(const std::string& instance, const std::string& request, std::string& reply) {
    if (!instanceAlive(instance))
        return serverUnavailable();
    try {
        zmq::socket_t socket(comContext(), zmq::socket_type::dealer);
        socket.set(zmq::sockopt::linger, 0);
        socket.connect("ipc://" + instanceSocket(instance).string());
        if (!socket.send(zmq::buffer(request), zmq::send_flags::dontwait))
            return serverUnavailable();
        for (;;) {
            zmq::pollitem_t item{socket.handle(), 0, ZMQ_POLLIN, 0};
            try {
                zmq::poll(&item, 1, kLivenessPeriod);
            } catch (const zmq::error_t& error) {
                if (error.num() != EINTR)
                    throw;
            }
            if (item.revents & ZMQ_POLLIN) {
                zmq::message_t message;
                if (socket.recv(message, zmq::recv_flags::dontwait)) {
                    reply = message.to_string();
                    return S_OK;
                }
            }
            if (!instanceAlive(instance))
                return serverUnavailable();
        }
    } catch (const zmq::error_t&) {
        return serverUnavailable();
    }
}

} // namespace wincompat::com
