// The process's one ZeroMQ context. It is made on first use and never terminated: bus handles and brokers
// may outlive static destruction, and a terminated context would block the exit while a socket is open.
#pragma once

#include <zmq.hpp>

namespace ombrel {

zmq::context_t& zmqContext();

} // namespace ombrel
