#include "zmq_context.h"

namespace ombrel {

zmq::context_t& zmqContext() {
    static zmq::context_t* context = new zmq::context_t(1);
    return *context;
}

} // namespace ombrel
