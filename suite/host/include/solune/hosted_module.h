// One module library driven by the host through its exports and function table, in the order modules
// rely on: NewModule, InitializeModuleV2 (with the host's bus handle and table), StartModule; later
// StopModule, UninitializeModule, DestroyModule. Progress goes to a report callback, one line per call.
#pragma once

#include "solune/module_table.h"

#include "wincompat/windows.h"

#include <functional>
#include <string>

namespace solune {

class HostedModule {
public:
    using Report = std::function<void(const std::string& line)>;

    // Loads the library and takes its table: CreateObject(2001000). Throws std::runtime_error when the
    // library cannot be loaded, lacks an export or gives no table.
    HostedModule(const std::wstring& libraryPath, Report report);
    // Stops and destroys a module still running, then unloads the library.
    ~HostedModule();
    HostedModule(const HostedModule&) = delete;
    HostedModule& operator=(const HostedModule&) = delete;

    // NewModule, InitializeModuleV2 and StartModule. A failing entry throws std::runtime_error naming it and
    // its status, after the module was taken down again.
    void start(const std::wstring& moduleName, void* busHandle, const ombrel::HostBusFunctions* busTable);
    // StopModule, UninitializeModule and DestroyModule of a started module; nothing otherwise. True when
    // every entry returned 0.
    bool stop();

    std::uint32_t versionNum() const { return m_versionNum; }
    const std::string& versionStr() const { return m_versionStr; }

private:
    ombrel::Status call(const char* entry, ombrel::Status status);
    bool takeDown();

    HMODULE m_library = nullptr;
    const ModuleFunctionTable* m_table = nullptr;
    ModuleHandle* m_handle = nullptr;
    std::uint32_t m_versionNum = 0;
    std::string m_versionStr;
    Report m_report;
};

} // namespace solune
