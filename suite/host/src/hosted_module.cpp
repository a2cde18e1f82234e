#include "solune/hosted_module.h"

#include "internal/text.h"

#include <cstdio>
#include <stdexcept>

namespace solune {
namespace {

// The host offers no module-manager services: every request is answered as not implemented.
ombrel::Status moduleManager(void*, std::uint32_t, void*, void*) {
    return ombrel::kStatusNotImplemented;
}

std::string hex(ombrel::Status status) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", status);
    return text;
}

template <typename Function>
Function lookUp(HMODULE library, const char* name) {
    auto address = GetProcAddress(library, name);
    if (address == nullptr)
        throw std::runtime_error(std::string("the module library has no export ") + name);
    // Through the generic function type, as every export is looked up.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

} // namespace

HostedModule::HostedModule(const std::wstring& libraryPath, Report report) : m_report(std::move(report)) {
    m_library = LoadLibraryExW(libraryPath.c_str(), nullptr, 0);
    if (m_library == nullptr)
        throw std::runtime_error("cannot load the module library " + wincompat::toUtf8(libraryPath) +
                                 " (error " + std::to_string(GetLastError()) + ")");
    try {
        auto createObject = lookUp<ModuleCreateObject>(m_library, "CreateObject");
        auto versionNum = lookUp<ModuleGetVersionNum>(m_library, "GetVersionNum");
        auto versionStr = lookUp<ModuleGetVersionStr>(m_library, "GetVersionStr");
        lookUp<ModuleReleaseObject>(m_library, "ReleaseObject");
        m_versionNum = versionNum();
        const char* text = versionStr();
        m_versionStr = text != nullptr ? text : "";
        m_table = createObject(kModuleInterfaceVersion);
        if (m_table == nullptr)
            throw std::runtime_error("the module library gives no function table");
    } catch (...) {
        FreeLibrary(m_library);
        throw;
    }
    m_report("module library " + wincompat::toUtf8(libraryPath) + " version " + m_versionStr + " (" +
             std::to_string(m_versionNum) + ")");
}

HostedModule::~HostedModule() {
    stop();
    FreeLibrary(m_library);
}

ombrel::Status HostedModule::call(const char* entry, ombrel::Status status) {
    m_report(std::string(entry) + " = " + hex(status));
    return status;
}

void HostedModule::start(const std::wstring& moduleName, void* busHandle,
                         const ombrel::HostBusFunctions* busTable) {
    if (m_handle != nullptr)
        throw std::logic_error("the module runs already");
    ombrel::Status status = call("NewModule", m_table->NewModule(&m_handle, moduleName.c_str()));
    if (status != ombrel::kStatusSuccess || m_handle == nullptr) {
        m_handle = nullptr;
        throw std::runtime_error("NewModule failed: " + hex(status));
    }
    // No properties; the arrays are there all the same.
    const wchar_t* const keys[] = {L""};
    const wchar_t* const values[] = {L""};
    status = call("InitializeModuleV2",
                  m_table->InitializeModuleV2(m_handle, moduleName.c_str(), L"", 0, keys, values, this,
                                              &moduleManager, busHandle, busTable));
    if (status != ombrel::kStatusSuccess) {
        call("DestroyModule", m_table->DestroyModule(m_handle));
        m_handle = nullptr;
        throw std::runtime_error("InitializeModuleV2 failed: " + hex(status));
    }
    status = call("StartModule", m_table->StartModule(m_handle));
    if (status != ombrel::kStatusSuccess) {
        // A module may have started part of its work: it is stopped all the same.
        takeDown();
        throw std::runtime_error("StartModule failed: " + hex(status));
    }
}

bool HostedModule::stop() {
    if (m_handle == nullptr)
        return true;
    return takeDown();
}

bool HostedModule::takeDown() {
    bool clean = call("StopModule", m_table->StopModule(m_handle)) == ombrel::kStatusSuccess;
    clean =
        call("UninitializeModule", m_table->UninitializeModule(m_handle)) == ombrel::kStatusSuccess && clean;
    clean = call("DestroyModule", m_table->DestroyModule(m_handle)) == ombrel::kStatusSuccess && clean;
    m_handle = nullptr;
    return clean;
}

} // namespace solune
