// The built-in system libraries and the exports that the system looks up by name.
#include "internal/builtin_modules.h"
#include "internal/advapi32_exports.h"
#include "internal/text.h"

#include "wincompat/libloader.h"
#include "wincompat/version.h"

#include <iterator>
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
// time and a namespace-scope table could be read before it is set up.
const std::vector<BuiltinModule>& modules() {
    static const std::vector<BuiltinModule> table = {
        {L"kernel32.dll", pseudoHandle(0xFFFFFFFFFF100000u), kKernel32Exports, std::size(kKernel32Exports)},
        {L"advapi32.dll", pseudoHandle(0xFFFFFFFFFF200000u), kAdvapi32Exports, kAdvapi32ExportCount},
    };
    return table;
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
    for (size_t i = 0; i < module.exportCount; ++i)
        if (name == module.exports[i].name)
            return module.exports[i].address;
    return nullptr;
}

} // namespace wincompat
