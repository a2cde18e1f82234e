#include "foundation/config/CRegKey.h"

#include <utility>

namespace Tembra {

CRegKey::CRegKey() : m_impl(std::make_shared<internal::CRegKeyImpl>()) {}

CRegKey::CRegKey(std::shared_ptr<internal::CRegKeyImpl> impl) : m_impl(std::move(impl)) {
    if (!m_impl)
        m_impl = std::make_shared<internal::CRegKeyImpl>();
}

CRegKey::~CRegKey() {
    m_impl->Close();
}

LONG CRegKey::QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes) {
    return m_impl->QueryValue(name, type, data, bytes);
}
LONG CRegKey::SetValue(LPCWSTR name, DWORD type, const void* data, ULONG bytes) {
    return m_impl->SetValue(name, type, data, bytes);
}
LONG CRegKey::SetGUIDValue(LPCWSTR name, REFGUID value) {
    return m_impl->SetGUIDValue(name, value);
}
LONG CRegKey::SetBinaryValue(LPCWSTR name, const void* data, ULONG bytes) {
    return m_impl->SetBinaryValue(name, data, bytes);
}
LONG CRegKey::SetDWORDValue(LPCWSTR name, DWORD value) {
    return m_impl->SetDWORDValue(name, value);
}
LONG CRegKey::SetQWORDValue(LPCWSTR name, ULONGLONG value) {
    return m_impl->SetQWORDValue(name, value);
}
LONG CRegKey::SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type) {
    return m_impl->SetStringValue(name, value, type);
}
LONG CRegKey::SetMultiStringValue(LPCWSTR name, LPCWSTR value) {
    return m_impl->SetMultiStringValue(name, value);
}
LONG CRegKey::QueryGUIDValue(LPCWSTR name, GUID& value) {
    return m_impl->QueryGUIDValue(name, value);
}
LONG CRegKey::QueryBinaryValue(LPCWSTR name, void* data, ULONG* bytes) {
    return m_impl->QueryBinaryValue(name, data, bytes);
}
LONG CRegKey::QueryDWORDValue(LPCWSTR name, DWORD& value) {
    return m_impl->QueryDWORDValue(name, value);
}
LONG CRegKey::QueryQWORDValue(LPCWSTR name, ULONGLONG& value) {
    return m_impl->QueryQWORDValue(name, value);
}
LONG CRegKey::QueryStringValueToString(LPCWSTR name, std::wstring& value) {
    return m_impl->QueryStringValueToString(name, value);
}
LONG CRegKey::QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) {
    return m_impl->QueryStringValue(name, value, chars);
}
LONG CRegKey::QueryMultiStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) {
    return m_impl->QueryMultiStringValue(name, value, chars);
}
LONG CRegKey::GetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                             LPDWORD bytes) {
    return m_impl->GetKeySecurity(information, descriptor, bytes);
}
LONG CRegKey::SetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) {
    return m_impl->SetKeySecurity(information, descriptor);
}
LONG CRegKey::Create(HKEY parent, LPCWSTR name, LPWSTR keyClass, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES securityAttributes, LPDWORD disposition) {
    return m_impl->Create(parent, name, keyClass, options, access, securityAttributes, disposition);
}
LONG CRegKey::Open(HKEY parent, LPCWSTR name, REGSAM access) {
    return m_impl->Open(parent, name, access);
}
LONG CRegKey::Flush() {
    return m_impl->Flush();
}
LONG CRegKey::EnumKey(DWORD index, LPWSTR name, LPDWORD chars, FILETIME* lastWriteTime) {
    return m_impl->EnumKey(index, name, chars, lastWriteTime);
}
LONG CRegKey::NotifyChangeKeyValue(BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous) {
    return m_impl->NotifyChangeKeyValue(watchSubtree, filter, event, asynchronous);
}
LONG CRegKey::DeleteSubKey(LPCWSTR name) {
    return m_impl->DeleteSubKey(name);
}
LONG CRegKey::RecurseDeleteKey(LPCWSTR name) {
    return m_impl->RecurseDeleteKey(name);
}
LONG CRegKey::DeleteValue(LPCWSTR name) {
    return m_impl->DeleteValue(name);
}
LONG CRegKey::GrantEveryoneFullAccess(bool recursive) {
    return m_impl->GrantEveryoneFullAccess(recursive);
}

LONG CRegKey::Close() {
    return m_impl->Close();
}
HKEY CRegKey::Detach() {
    return m_impl->Detach();
}
void CRegKey::Attach(HKEY key) {
    m_impl->Attach(key);
}
HKEY CRegKey::GetHandle() const {
    return m_impl->GetHandle();
}

} // namespace Tembra
