#include "solune/bus_library.h"

#include "internal/text.h"

#include <stdexcept>
#include <vector>

namespace solune {
namespace {

constexpr wchar_t kLibraryName[] = L"Ombrel.dll";
constexpr wchar_t kHostKey[] = L"SOFTWARE\\VARNEX\\SOLUNE";
constexpr wchar_t kInstallDirValue[] = L"Install Dir";

std::wstring withoutFileName(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring hostFolder() {
    std::vector<wchar_t> buffer(4096);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return {};
    return withoutFileName(std::wstring(buffer.data(), length));
}

std::wstring installFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::vector<wchar_t> buffer(1024);
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    LSTATUS status = RegQueryValueExW(key, kInstallDirValue, nullptr, &type,
                                      reinterpret_cast<LPBYTE>(buffer.data()), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return {};
    std::wstring folder(buffer.data());
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

} // namespace

HostBusLibrary::HostBusLibrary() {
    for (const std::wstring& folder : {hostFolder(), installFolder()}) {
        if (folder.empty())
            continue;
        std::wstring candidate = folder + L"\\" + kLibraryName;
        m_library = LoadLibraryExW(candidate.c_str(), nullptr, 0);
        if (m_library != nullptr) {
            m_path = candidate;
            break;
        }
    }
    if (m_library == nullptr)
        throw std::runtime_error("cannot load Ombrel.dll from the host's folder or its install folder");
    auto createObject = reinterpret_cast<void* (*)(std::uint32_t)>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_library, "CreateObject")));
    if (createObject != nullptr)
        m_table = static_cast<const ombrel::HostBusFunctions*>(createObject(ombrel::kBusInterfaceVersion));
    if (m_table == nullptr) {
        FreeLibrary(m_library);
        throw std::runtime_error("Ombrel.dll gives no bus table");
    }
}

HostBusLibrary::~HostBusLibrary() {
    FreeLibrary(m_library);
}

HostBusHandle::HostBusHandle(const ombrel::HostBusFunctions* table) : m_table(table) {
    ombrel::Status status = m_table->createHandle(&m_handle);
    if (status != ombrel::kStatusSuccess || m_handle == nullptr)
        throw std::runtime_error("the bus refused a handle: " + std::to_string(status));
}

HostBusHandle::~HostBusHandle() {
    m_table->releaseHandle(m_handle);
}

} // namespace solune
