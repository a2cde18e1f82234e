// A host bus library for the bus-binding tests: the four exports of the host's libraries, with a bus table
// over a loopback bus that lives inside this library (made on first use, gone when the library is freed).
// Variants, chosen when it is built:
//   TEST_BUS_NO_TABLE        CreateObject gives no table;
//   TEST_BUS_NO_HANDLE       createHandle fails with MODULE_STATUS_UNSUCCESSFUL;
//   TEST_BUS_RELEASE_FAILS   releaseHandle releases the connection but reports MODULE_STATUS_UNSUCCESSFUL.
// Two further exports let a test look inside: the journal of table entries called (names separated by
// blanks, taken and cleared) and the number of open connections.
#include "bus/LoopbackBus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#define TEST_BUS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Ostrel::HostBusFunctions;
using Ostrel::HostMessageCallback;
using Ostrel::HostReplyCallback;
using Ostrel::MessageHeader;
using tova::test::LoopbackBus;

LoopbackBus& bus() {
    static LoopbackBus instance;
    return instance;
}

const HostBusFunctions& loopback() {
    bus();
    return *LoopbackBus::functions();
}

std::mutex journalLock;
std::string journal;

void note(const char* entry) {
    std::lock_guard lock(journalLock);
    if (!journal.empty())
        journal += ' ';
    journal += entry;
}

ModuleStatus createHandle(void** handle) {
    note("createHandle");
#ifdef TEST_BUS_NO_HANDLE
    (void)handle;
    return MODULE_STATUS_UNSUCCESSFUL;
#else
    return loopback().createHandle(handle);
#endif
}

ModuleStatus releaseHandle(void* handle) {
    note("releaseHandle");
    const ModuleStatus status = loopback().releaseHandle(handle);
#ifdef TEST_BUS_RELEASE_FAILS
    (void)status;
    return MODULE_STATUS_UNSUCCESSFUL;
#else
    return status;
#endif
}

ModuleStatus publish(void* handle, const MessageHeader* header, const char16_t* name,
                     const char16_t* publisher, const char16_t* data) {
    note("publish");
    return loopback().publish(handle, header, name, publisher, data);
}

ModuleStatus request(void* handle, std::uint64_t index, void* context, HostReplyCallback callback,
                     const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                     const char16_t* data, std::uint64_t timeoutMs) {
    note("request");
    return loopback().request(handle, index, context, callback, header, name, publisher, data, timeoutMs);
}

std::uint32_t subscribe(void* handle, void* context, HostMessageCallback callback, const char16_t* name) {
    note("subscribe");
    return loopback().subscribe(handle, context, callback, name);
}

std::uint32_t subscribeFilter(void* handle, void* context, HostMessageCallback callback,
                              const char16_t* pattern) {
    note("subscribeFilter");
    return loopback().subscribeFilter(handle, context, callback, pattern);
}

ModuleStatus unsubscribe(void* handle, std::uint32_t id) {
    note("unsubscribe");
    return loopback().unsubscribe(handle, id);
}

ModuleStatus removeReplyCallback(void* handle, HostReplyCallback callback) {
    note("removeReplyCallback");
    return loopback().removeReplyCallback(handle, callback);
}

ModuleStatus publishEx(void* handle, const MessageHeader* header, const char16_t* name,
                       const char16_t* publisher, const char16_t* data) {
    note("publishEx");
    return loopback().publishEx(handle, header, name, publisher, data);
}

ModuleStatus requestEx(void* handle, std::uint64_t index, void* context, HostReplyCallback callback,
                       const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                       const char16_t* data, std::uint64_t timeoutMs) {
    note("requestEx");
    return loopback().requestEx(handle, index, context, callback, header, name, publisher, data, timeoutMs);
}

[[maybe_unused]] HostBusFunctions table{&createHandle, &releaseHandle,   &publish,     &request,
                                        &subscribe,    &subscribeFilter, &unsubscribe, &removeReplyCallback,
                                        &publishEx,    &requestEx};

} // namespace

TEST_BUS_EXPORT void* CreateObject(std::uint32_t interfaceVersion) {
#ifdef TEST_BUS_NO_TABLE
    (void)interfaceVersion;
    return nullptr;
#else
    return interfaceVersion == Ostrel::hostBusInterfaceVersion ? &table : nullptr;
#endif
}

TEST_BUS_EXPORT void ReleaseObject(void*) {}

TEST_BUS_EXPORT const char* GetVersionStr() {
    return "1.0.0.0";
}

TEST_BUS_EXPORT std::uint32_t GetVersionNum() {
    return 0x01000000u;
}

// Copies the journal (zero-terminated, cut to size) and clears it; returns its full length.
TEST_BUS_EXPORT std::size_t TestBusTakeJournal(char* out, std::size_t size) {
    std::lock_guard lock(journalLock);
    const std::size_t length = journal.size();
    if (out != nullptr && size > 0) {
        const std::size_t copied = std::min(length, size - 1);
        std::memcpy(out, journal.data(), copied);
        out[copied] = '\0';
    }
    journal.clear();
    return length;
}

TEST_BUS_EXPORT std::uint32_t TestBusOpenHandles() {
    return static_cast<std::uint32_t>(bus().openHandleCount());
}
