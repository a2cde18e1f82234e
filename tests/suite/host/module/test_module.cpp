// A module library for the host's tests. It has the four exports and the function table of a module,
// appends one line per call of the host to "<machine root>/host-test-module/calls.log", and on the bus:
// publishes "hosttest.started" (data: its name) when started, answers each "hosttest.ping" with
// "hosttest.pong" (same data, source "HostTestModule"), and publishes "hosttest.stopping" when stopped.
// The environment variable HOST_TEST_MODULE_FAIL=<entry name> makes that entry fail with
// MODULE_STATUS_UNSUCCESSFUL.
#include "module/status/ModuleStatus.h"
#include "solune/module_table.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace solune {
struct ModuleHandle {
    std::u16string name;
    void* bus = nullptr;
    const ombrel::HostBusFunctions* table = nullptr;
    std::uint32_t subscription = 0;
};
} // namespace solune

namespace {

using solune::ModuleHandle;

std::mutex logMutex;

std::string narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::u16string widen(const wchar_t* text) {
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

void record(const std::string& line) {
    const char* root = std::getenv("WINCOMPAT_ROOT");
    if (root == nullptr)
        return;
    std::filesystem::path folder = std::filesystem::path(root) / "host-test-module";
    std::lock_guard lock(logMutex);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::ofstream(folder / "calls.log", std::ios::app) << line << '\n' << std::flush;
}

// The entry's status: 0, or the failure asked for.
ModuleStatus outcome(const char* entry) {
    const char* fail = std::getenv("HOST_TEST_MODULE_FAIL");
    return fail != nullptr && std::string(fail) == entry ? MODULE_STATUS_UNSUCCESSFUL : MODULE_STATUS_SUCCESS;
}

void publish(ModuleHandle* module, const char16_t* name, const std::u16string& data) {
    module->table->publish(module->bus, nullptr, name, u"HostTestModule", data.c_str());
}

ModuleStatus onPing(void* context, const ombrel::MessageHeader*, const char16_t*, const char16_t*,
                    const char16_t* data) {
    auto* module = static_cast<ModuleHandle*>(context);
    record("ping " + narrow(data));
    publish(module, u"hosttest.pong", data);
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus NewModule(ModuleHandle** handle, const wchar_t* name) {
    record("NewModule " + narrow(widen(name)));
    if (handle == nullptr)
        return MODULE_STATUS_INVALID_PARAMETER;
    if (ModuleStatus status = outcome("NewModule"))
        return status;
    *handle = new ModuleHandle{widen(name)};
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus DestroyModule(ModuleHandle* handle) {
    record("DestroyModule");
    delete handle;
    return outcome("DestroyModule");
}

ModuleStatus InitializeModule(ModuleHandle*, const wchar_t*, const wchar_t*, std::uint32_t,
                              const wchar_t* const*, const wchar_t* const*, void*,
                              solune::ModuleManagerCallback) {
    record("InitializeModule");
    return MODULE_STATUS_NOT_SUPPORTED;
}

ModuleStatus InitializeModuleV2(ModuleHandle* handle, const wchar_t* name, const wchar_t*,
                                std::uint32_t count, const wchar_t* const*, const wchar_t* const*, void*,
                                solune::ModuleManagerCallback manager, void* bus,
                                const ombrel::HostBusFunctions* table) {
    record("InitializeModuleV2 " + narrow(widen(name)) + " properties=" + std::to_string(count) +
           " manager=" + (manager != nullptr ? "yes" : "no") + " bus=" + (bus != nullptr ? "yes" : "no") +
           " table=" + (table != nullptr ? "yes" : "no"));
    if (handle == nullptr || bus == nullptr || table == nullptr)
        return MODULE_STATUS_INVALID_PARAMETER;
    handle->bus = bus;
    handle->table = table;
    return outcome("InitializeModuleV2");
}

ModuleStatus StartModule(ModuleHandle* handle) {
    record("StartModule");
    if (ModuleStatus status = outcome("StartModule"))
        return status;
    handle->subscription = handle->table->subscribe(handle->bus, handle, &onPing, u"hosttest.ping");
    if (handle->subscription == 0)
        return MODULE_STATUS_UNSUCCESSFUL;
    publish(handle, u"hosttest.started", handle->name);
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus StopModule(ModuleHandle* handle) {
    record("StopModule");
    if (handle->subscription != 0) {
        handle->table->unsubscribe(handle->bus, handle->subscription);
        handle->subscription = 0;
        publish(handle, u"hosttest.stopping", handle->name);
    }
    return outcome("StopModule");
}

ModuleStatus UninitializeModule(ModuleHandle*) {
    record("UninitializeModule");
    return outcome("UninitializeModule");
}

ModuleStatus DirectMessage(ModuleHandle*, const ombrel::MessageHeader*, const wchar_t*, const wchar_t*,
                           const wchar_t*) {
    record("DirectMessage");
    return MODULE_STATUS_SUCCESS;
}

const solune::ModuleFunctionTable table = {NewModule,     DestroyModule,     InitializeModule,
                                           StartModule,   StopModule,        UninitializeModule,
                                           DirectMessage, InitializeModuleV2};

} // namespace

extern "C" {

__attribute__((visibility("default"))) const solune::ModuleFunctionTable*
CreateObject(std::uint32_t version) {
    record("CreateObject " + std::to_string(version));
    return &table;
}
__attribute__((visibility("default"))) std::uint32_t GetVersionNum() {
    return 2001000;
}
__attribute__((visibility("default"))) const char* GetVersionStr() {
    return "2.1.0";
}
__attribute__((visibility("default"))) void ReleaseObject(void*) {}

} // extern "C"
