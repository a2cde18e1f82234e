#include "internal/zmq_api.h"

#include <dlfcn.h>

#include <cstdlib>

namespace wincompat::zmqlib {
namespace {

const char* libraryName() {
    const char* hook = std::getenv("WINCOMPAT_ZMQ_LIBRARY");
    return hook != nullptr && *hook != '\0' ? hook : "libzmq.so.5";
}

const Api* load() {
    // Never unloaded: sockets and their threads live until the process ends.
    void* library = dlopen(libraryName(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    static Api loaded;
    bool complete = true;
#define WINCOMPAT_ZMQ_RESOLVE(name)                                                                          \
    loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                \
    complete = complete && loaded.name != nullptr;
    WINCOMPAT_ZMQ_CALLS(WINCOMPAT_ZMQ_RESOLVE)
#undef WINCOMPAT_ZMQ_RESOLVE
    return complete ? &loaded : nullptr;
}

} // namespace

const Api* api() {
    static const Api* const library = load();
    return library;
}

} // namespace wincompat::zmqlib
