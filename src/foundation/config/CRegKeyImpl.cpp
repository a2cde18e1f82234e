// Opening, closing, enumerating and deleting keys.
#include "foundation/config/CRegKeyImpl.h"

namespace Tembra::internal {
namespace {

using DeleteKeyExFunction = LSTATUS(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

// RegDeleteKeyExW of the loaded advapi32, looked up once per process; null where the system lacks it.
DeleteKeyExFunction deleteKeyEx() {
    static const DeleteKeyExFunction function = []() -> DeleteKeyExFunction {
        HMODULE advapi = GetModuleHandleW(L"Advapi32.dll");
        if (advapi == nullptr)
            return nullptr;
        FARPROC address = GetProcAddress(advapi, "RegDeleteKeyExW");
        return reinterpret_cast<DeleteKeyExFunction>(reinterpret_cast<void (*)()>(address));
    }();
    return function;
}

constexpr DWORD kSubkeyNameChars = 256;

} // namespace

CRegKeyImpl::~CRegKeyImpl() {
    CRegKeyImpl::Close();
}

LONG CRegKeyImpl::Replace(HKEY key, REGSAM access) {
    const LONG closed = Close();
    m_key = key;
    m_viewFlags = access & KEY_WOW64_RES;
    m_deleteOnClose = false;
    return closed;
}

LONG CRegKeyImpl::Create(HKEY parent, LPCWSTR name, LPWSTR keyClass, DWORD options, REGSAM access,
                         LPSECURITY_ATTRIBUTES securityAttributes, LPDWORD disposition) {
    HKEY key = nullptr;
    const LONG result =
        RegCreateKeyExW(parent, name, 0, keyClass, options, access, securityAttributes, &key, disposition);
    if (result != ERROR_SUCCESS)
        return result;
    return Replace(key, access);
}

LONG CRegKeyImpl::Open(HKEY parent, LPCWSTR name, REGSAM access) {
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExW(parent, name, 0, access, &key);
    if (result != ERROR_SUCCESS)
        return result;
    return Replace(key, access);
}

LONG CRegKeyImpl::Close() {
    if (m_key == nullptr) {
        m_viewFlags = 0;
        return ERROR_SUCCESS;
    }
    if (m_deleteOnClose) {
        SHDeleteKeyW(m_key, L"");
        m_deleteOnClose = false;
    }
    const LONG result = RegCloseKey(m_key);
    m_key = nullptr;
    m_viewFlags = 0;
    return result;
}

LONG CRegKeyImpl::Flush() {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    return RegFlushKey(m_key);
}

HKEY CRegKeyImpl::Detach() {
    HKEY key = m_key;
    m_key = nullptr;
    m_viewFlags = 0;
    m_deleteOnClose = false;
    return key;
}

void CRegKeyImpl::Attach(HKEY key) {
    m_key = key;
    m_viewFlags = 0;
    m_deleteOnClose = false;
}

LONG CRegKeyImpl::EnumKey(DWORD index, LPWSTR name, LPDWORD chars, FILETIME* lastWriteTime) {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    FILETIME ignored{};
    return RegEnumKeyExW(m_key, index, name, chars, nullptr, nullptr, nullptr,
                         lastWriteTime != nullptr ? lastWriteTime : &ignored);
}

LONG CRegKeyImpl::NotifyChangeKeyValue(BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous) {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    return ::RegNotifyChangeKeyValue(m_key, watchSubtree, filter, event, asynchronous);
}

LONG CRegKeyImpl::DeleteSubKey(LPCWSTR name) {
    if (m_key == nullptr || name == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (DeleteKeyExFunction function = deleteKeyEx())
        return function(m_key, name, m_viewFlags, 0);
    return RegDeleteKeyW(m_key, name);
}

LONG CRegKeyImpl::RecurseDeleteKey(LPCWSTR name) {
    if (m_key == nullptr)
        return ERROR_INVALID_PARAMETER;
    CRegKeyImpl subkey;
    LONG result = subkey.Open(m_key, name, m_viewFlags | KEY_READ | KEY_WRITE);
    if (result != ERROR_SUCCESS)
        return result;
    WCHAR child[kSubkeyNameChars];
    for (;;) {
        DWORD chars = kSubkeyNameChars;
        if (subkey.EnumKey(0, child, &chars, nullptr) != ERROR_SUCCESS)
            break;
        result = subkey.RecurseDeleteKey(child);
        if (result != ERROR_SUCCESS)
            return result;
    }
    subkey.Close();
    return DeleteSubKey(name);
}

LONG CRegKeyImpl::DeleteValue(LPCWSTR name) {
    if (m_key == nullptr || name == nullptr)
        return ERROR_INVALID_PARAMETER;
    return RegDeleteValueW(m_key, name);
}

LONG CRegKeyImpl::GetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                                 LPDWORD bytes) {
    if (m_key == nullptr || bytes == nullptr)
        return ERROR_INVALID_PARAMETER;
    return RegGetKeySecurity(m_key, information, descriptor, bytes);
}

LONG CRegKeyImpl::SetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) {
    if (m_key == nullptr || descriptor == nullptr)
        return ERROR_INVALID_PARAMETER;
    return RegSetKeySecurity(m_key, information, descriptor);
}

void CRegKeyImpl::SetDeleteOnClose(bool deleteOnClose) {
    m_deleteOnClose = deleteOnClose;
}

bool CRegKeyImpl::GetDeleteOnClose() {
    return m_deleteOnClose;
}

} // namespace Tembra::internal
