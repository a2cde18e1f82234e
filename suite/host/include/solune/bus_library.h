// The host's own use of the bus library "Ombrel.dll": loaded where a module finds it too (the host's
// folder, else the folder named by HKLM "SOFTWARE\VARNEX\SOLUNE" "Install Dir"), its table taken with
// CreateObject(2001000), and one bus handle that the host hands to the module it drives.
#pragma once

#include "ombrel/host_bus.h"

#include "wincompat/windows.h"

#include <string>

namespace solune {

class HostBusLibrary {
public:
    // Throws std::runtime_error when the library cannot be found or loaded or gives no table.
    HostBusLibrary();
    ~HostBusLibrary();
    HostBusLibrary(const HostBusLibrary&) = delete;
    HostBusLibrary& operator=(const HostBusLibrary&) = delete;

    const ombrel::HostBusFunctions* table() const { return m_table; }
    // The Windows path it was loaded from.
    const std::wstring& path() const { return m_path; }

private:
    HMODULE m_library = nullptr;
    const ombrel::HostBusFunctions* m_table = nullptr;
    std::wstring m_path;
};

// A bus handle of the table, released when it goes. Throws std::runtime_error when the broker refuses it.
class HostBusHandle {
public:
    explicit HostBusHandle(const ombrel::HostBusFunctions* table);
    ~HostBusHandle();
    HostBusHandle(const HostBusHandle&) = delete;
    HostBusHandle& operator=(const HostBusHandle&) = delete;

    void* get() const { return m_handle; }

private:
    const ombrel::HostBusFunctions* m_table;
    void* m_handle = nullptr;
};

} // namespace solune
