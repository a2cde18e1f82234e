// The ZeroMQ functions the transport of COM and the Windows Runtime calls, loaded from the library on the
// first call (see internal/zmq.h).
#pragma once

#include <zmq.h>

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

// Every ZeroMQ function the transport calls (a call to one not listed fails to link).
#define WINCOMPAT_ZMQ_CALLS(X)                                                                               \
    X(zmq_ctx_new)                                                                                           \
    X(zmq_ctx_set)                                                                                           \
    X(zmq_ctx_term)                                                                                          \
    X(zmq_errno)                                                                                             \
    X(zmq_strerror)                                                                                          \
    X(zmq_socket)                                                                                            \
    X(zmq_close)                                                                                             \
    X(zmq_bind)                                                                                              \
    X(zmq_connect)                                                                                           \
    X(zmq_setsockopt)                                                                                        \
    X(zmq_send)                                                                                              \
    X(zmq_poll)                                                                                              \
    X(zmq_msg_init)                                                                                          \
    X(zmq_msg_close)                                                                                         \
    X(zmq_msg_data)                                                                                          \
    X(zmq_msg_size)                                                                                          \
    X(zmq_msg_more)                                                                                          \
    X(zmq_msg_send)                                                                                          \
    X(zmq_msg_recv)

namespace wincompat::zmqlib {

struct Api {
#define WINCOMPAT_ZMQ_SLOT(name) decltype(&::name) name = nullptr;
    WINCOMPAT_ZMQ_CALLS(WINCOMPAT_ZMQ_SLOT)
#undef WINCOMPAT_ZMQ_SLOT
};

// The library's functions, loaded on the first call; null when it cannot be loaded.
const Api* api();

template <auto A, auto B>
inline constexpr bool kSameSlot = false;
template <auto A>
inline constexpr bool kSameSlot<A, A> = true;

// Calls the library's function in the given slot, or fails as a missing library does.
template <auto Slot, class... Args>
auto call(Args&&... args) {
    using Function = std::remove_reference_t<decltype(std::declval<Api>().*Slot)>;
    using Result = std::invoke_result_t<Function, Args...>;
    if (const Api* library = api())
        return (library->*Slot)(std::forward<Args>(args)...);
    if constexpr (kSameSlot<Slot, &Api::zmq_errno>) {
        return errno;
    } else if constexpr (kSameSlot<Slot, &Api::zmq_strerror>) {
        return static_cast<const char*>(std::strerror(args...));
    } else {
        errno = ELIBACC;
        if constexpr (std::is_pointer_v<Result>)
            return static_cast<Result>(nullptr);
        else if constexpr (std::is_void_v<Result>)
            return;
        else
            return static_cast<Result>(-1);
    }
}

} // namespace wincompat::zmqlib
