// The host bus function table that "Ombrel.dll" hands out for interface version 2001000, and its
// callbacks. Texts are zero-terminated UTF-16; statuses are the host's status codes
// (status_codes.h).
#pragma once

#include "message_header.h"
#include "status_codes.h"

#include <cstdint>

namespace ombrel {

inline constexpr std::uint32_t kBusInterfaceVersion = 2001000;

extern "C" {

typedef Status (*HostMessageCallback)(void* context, const MessageHeader* header, const char16_t* name,
                                      const char16_t* publisher, const char16_t* data);
typedef Status (*HostReplyCallback)(void* context, std::uint64_t requestIndex, const MessageHeader* header,
                                    const char16_t* name, const char16_t* publisher, const char16_t* data,
                                    Status status);

struct HostBusFunctions {
    Status (*createHandle)(void** handle);
    Status (*releaseHandle)(void* handle);
    Status (*publish)(void* handle, const MessageHeader* header, const char16_t* name,
                      const char16_t* publisher, const char16_t* data);
    Status (*request)(void* handle, std::uint64_t requestIndex, void* replyContext,
                      HostReplyCallback callback, const MessageHeader* header, const char16_t* name,
                      const char16_t* publisher, const char16_t* data, std::uint64_t timeoutMs);
    std::uint32_t (*subscribe)(void* handle, void* messageContext, HostMessageCallback callback,
                               const char16_t* name);
    std::uint32_t (*subscribeFilter)(void* handle, void* messageContext, HostMessageCallback callback,
                                     const char16_t* pattern);
    Status (*unsubscribe)(void* handle, std::uint32_t subscriptionId);
    Status (*removeReplyCallback)(void* handle, HostReplyCallback callback);
    Status (*publishEx)(void* handle, const MessageHeader* header, const char16_t* name,
                        const char16_t* publisher, const char16_t* data);
    Status (*requestEx)(void* handle, std::uint64_t requestIndex, void* replyContext,
                        HostReplyCallback callback, const MessageHeader* header, const char16_t* name,
                        const char16_t* publisher, const char16_t* data, std::uint64_t timeoutMs);
};

} // extern "C"

static_assert(sizeof(HostBusFunctions) == 10 * sizeof(void*));

// The table of this process's bus client (what CreateObject(2001000) returns from the library). Programs
// and tests of the suite that link the client directly use it without loading the library.
const HostBusFunctions* hostBusFunctions();

} // namespace ombrel
