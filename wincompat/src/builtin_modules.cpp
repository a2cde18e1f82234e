// The built-in system libraries and the exports that the system looks up by name.
#include "internal/builtin_modules.h"
#include "internal/advapi32_exports.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/libloader.h"
#include "wincompat/testing_dll.h"
#include "wincompat/version.h"

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wincompat {
namespace {

template <class F>
FARPROC exported(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

const BuiltinExport kKernel32Exports[] = {
    {"IsWow64Process", exported(&IsWow64Process)},
    {"SetDefaultDllDirectories", exported(&SetDefaultDllDirectories)},
};

// Kernel-half addresses: no mapping of a user process has them.
HMODULE pseudoHandle(std::uintptr_t value) {
    return reinterpret_cast<HMODULE>(value);
}

// Made on first use: the advapi32 table lives in its own source, so its size is not known here at compile
// time and a namespace-scope table could be read before it is set up. It is never destroyed, so that
// libraries freed by static destructors at exit can still be told from the built-in modules.
const std::vector<BuiltinModule>& modules() {
    static const auto* table = new std::vector<BuiltinModule>{
        {L"kernel32.dll", pseudoHandle(0xFFFFFFFFFF100000u), kKernel32Exports, std::size(kKernel32Exports)},
        {L"advapi32.dll", pseudoHandle(0xFFFFFFFFFF200000u), kAdvapi32Exports, kAdvapi32ExportCount},
    };
    return *table;
}

// What tests have changed: hidden exports (module handle, name) and the failure of
// SetDefaultDllDirectories. WINCOMPAT_TEST_SETDEFAULTDLLDIRECTORIES sets both up for a started program.
struct TestHooks {
    std::mutex mutex;
    std::set<std::pair<HMODULE, std::string>> hidden;
    std::atomic<DWORD> setDefaultDllDirectoriesError{0};
};

TestHooks& testHooks() {
    static TestHooks* hooks = [] {
        auto* made = new TestHooks; // lives until exit: exports may be looked up by static destructors
        const char* setting = std::getenv("WINCOMPAT_TEST_SETDEFAULTDLLDIRECTORIES");
        const std::string text = setting != nullptr ? setting : "";
        if (text == "missing") {
            made->hidden.emplace(builtinModuleByName(L"kernel32.dll")->handle, "SetDefaultDllDirectories");
        } else if (text == "fail") {
            made->setDefaultDllDirectoriesError = ERROR_ACCESS_DENIED;
        } else if (text.rfind("fail:", 0) == 0) {
            const unsigned long code = std::strtoul(text.c_str() + 5, nullptr, 10);
            made->setDefaultDllDirectoriesError = code != 0 ? static_cast<DWORD>(code) : ERROR_ACCESS_DENIED;
        }
        return made;
    }();
    return *hooks;
}

} // namespace

const BuiltinModule* builtinModuleByName(std::wstring_view fileName) {
    for (const auto& module : modules()) {
        std::wstring_view stem = module.fileName.substr(0, module.fileName.size() - 4);
        if (equalsIgnoreCase(fileName, module.fileName) || equalsIgnoreCase(fileName, stem))
            return &module;
    }
    return nullptr;
}

const BuiltinModule* builtinModuleByHandle(HMODULE handle) {
    for (const auto& module : modules())
        if (module.handle == handle)
            return &module;
    return nullptr;
}

FARPROC builtinExport(const BuiltinModule& module, std::string_view name) {
    {
        TestHooks& hooks = testHooks();
        std::lock_guard lock(hooks.mutex);
        if (hooks.hidden.count({module.handle, std::string(name)}) != 0)
            return nullptr;
    }
    for (size_t i = 0; i < module.exportCount; ++i)
        if (name == module.exports[i].name)
            return module.exports[i].address;
    return nullptr;
}

DWORD setDefaultDllDirectoriesFailure() {
    return testHooks().setDefaultDllDirectoriesError.load();
}

} // namespace wincompat

namespace wincompat::testing {

void hideBuiltinExport(std::wstring_view module, std::string_view name, bool hidden) {
    const BuiltinModule* builtin = builtinModuleByName(module);
    if (builtin == nullptr)
        return;
    TestHooks& hooks = testHooks();
    std::lock_guard lock(hooks.mutex);
    if (hidden)
        hooks.hidden.emplace(builtin->handle, std::string(name));
    else
        hooks.hidden.erase({builtin->handle, std::string(name)});
}

void failSetDefaultDllDirectories(DWORD error) {
    testHooks().setDefaultDllDirectoriesError = error;
}

} // namespace wincompat::testing
