// The host's message bus as the host's bus library hands it out: a table of ten plain entry points over an
// opaque bus handle. Texts cross it as zero-terminated UTF-16; headers are MessageHeader blocks; every
// status is a ModuleStatus.
#pragma once

#include "messaging/message/MessageHeader.h"

#include "module/status/ModuleStatus.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel {

// A delivery to a subscription; the context is the one given when subscribing.
using HostMessageCallback = ModuleStatus (*)(void* context, const MessageHeader* header, const char16_t* name,
                                             const char16_t* publisher, const char16_t* data);

// The outcome of a request; the context is the one given with the request. Status 0: a reply is present;
// MODULE_STATUS_TIMEOUT: the request's time-out passed; anything else: the request failed. The header and
// texts are only meaningful with status 0.
using HostReplyCallback = ModuleStatus (*)(void* context, std::uint64_t requestIndex,
                                           const MessageHeader* header, const char16_t* name,
                                           const char16_t* publisher, const char16_t* data,
                                           ModuleStatus status);

struct HostBusFunctions {
    ModuleStatus (*createHandle)(void** handle);
    ModuleStatus (*releaseHandle)(void* handle);
    ModuleStatus (*publish)(void* handle, const MessageHeader* header, const char16_t* name,
                            const char16_t* publisher, const char16_t* data);
    ModuleStatus (*request)(void* handle, std::uint64_t requestIndex, void* replyContext,
                            HostReplyCallback callback, const MessageHeader* header, const char16_t* name,
                            const char16_t* publisher, const char16_t* data, std::uint64_t timeoutMs);
    // Subscription id, 0 when refused.
    std::uint32_t (*subscribe)(void* handle, void* messageContext, HostMessageCallback callback,
                               const char16_t* name);
    std::uint32_t (*subscribeFilter)(void* handle, void* messageContext, HostMessageCallback callback,
                                     const char16_t* pattern);
    ModuleStatus (*unsubscribe)(void* handle, std::uint32_t subscriptionId);
    ModuleStatus (*removeReplyCallback)(void* handle, HostReplyCallback callback);
    ModuleStatus (*publishEx)(void* handle, const MessageHeader* header, const char16_t* name,
                              const char16_t* publisher, const char16_t* data);
    ModuleStatus (*requestEx)(void* handle, std::uint64_t requestIndex, void* replyContext,
                              HostReplyCallback callback, const MessageHeader* header, const char16_t* name,
                              const char16_t* publisher, const char16_t* data, std::uint64_t timeoutMs);
};

static_assert(sizeof(void*) == 8, "the host bus table is laid out for 64-bit processes");
static_assert(sizeof(HostBusFunctions) == 80);
static_assert(offsetof(HostBusFunctions, createHandle) == 0);
static_assert(offsetof(HostBusFunctions, releaseHandle) == 8);
static_assert(offsetof(HostBusFunctions, publish) == 16);
static_assert(offsetof(HostBusFunctions, request) == 24);
static_assert(offsetof(HostBusFunctions, subscribe) == 32);
static_assert(offsetof(HostBusFunctions, subscribeFilter) == 40);
static_assert(offsetof(HostBusFunctions, unsubscribe) == 48);
static_assert(offsetof(HostBusFunctions, removeReplyCallback) == 56);
static_assert(offsetof(HostBusFunctions, publishEx) == 64);
static_assert(offsetof(HostBusFunctions, requestEx) == 72);

// The interface version that the bus library's CreateObject answers with this table.
constexpr std::uint32_t hostBusInterfaceVersion = 2001000;

// The four exports of the host's bus library.
using BusCreateObjectFunction = void* (*)(std::uint32_t interfaceVersion);
using BusReleaseObjectFunction = void (*)(void* object);
using BusGetVersionStrFunction = const char* (*)();
using BusGetVersionNumFunction = std::uint32_t (*)();

} // namespace Ostrel
