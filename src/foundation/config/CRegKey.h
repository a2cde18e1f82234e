// The registry key object that callers create and hold. Each operation forwards to a shared implementation;
// which implementation is held decides how values are stored (plain, or scrambled by CObfuscatedRegKey).
// Every result is a Win32 error code (0 for success).
#pragma once

#include "foundation/config/CRegKeyImpl.h"

#include "wincompat/windows.h"

#include <memory>
#include <string>

namespace Tembra {

class CRegKey {
public:
    // Holds a new plain implementation.
    CRegKey();
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    // Closes the key; an error of the close is swallowed.
    virtual ~CRegKey();

    virtual LONG QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes);
    virtual LONG SetValue(LPCWSTR name, DWORD type, const void* data, ULONG bytes);
    virtual LONG SetGUIDValue(LPCWSTR name, REFGUID value);
    virtual LONG SetBinaryValue(LPCWSTR name, const void* data, ULONG bytes);
    virtual LONG SetDWORDValue(LPCWSTR name, DWORD value);
    virtual LONG SetQWORDValue(LPCWSTR name, ULONGLONG value);
    virtual LONG SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type = REG_SZ);
    virtual LONG SetMultiStringValue(LPCWSTR name, LPCWSTR value);
    virtual LONG QueryGUIDValue(LPCWSTR name, GUID& value);
    virtual LONG QueryBinaryValue(LPCWSTR name, void* data, ULONG* bytes);
    virtual LONG QueryDWORDValue(LPCWSTR name, DWORD& value);
    virtual LONG QueryQWORDValue(LPCWSTR name, ULONGLONG& value);
    virtual LONG QueryStringValueToString(LPCWSTR name, std::wstring& value);
    virtual LONG QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* chars);
    virtual LONG QueryMultiStringValue(LPCWSTR name, LPWSTR value, ULONG* chars);
    virtual LONG GetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                                LPDWORD bytes);
    virtual LONG SetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor);
    virtual LONG Create(HKEY parent, LPCWSTR name, LPWSTR keyClass = nullptr,
                        DWORD options = REG_OPTION_NON_VOLATILE, REGSAM access = KEY_READ | KEY_WRITE,
                        LPSECURITY_ATTRIBUTES securityAttributes = nullptr, LPDWORD disposition = nullptr);
    virtual LONG Open(HKEY parent, LPCWSTR name, REGSAM access = KEY_READ | KEY_WRITE);
    virtual LONG Flush();
    virtual LONG EnumKey(DWORD index, LPWSTR name, LPDWORD chars, FILETIME* lastWriteTime = nullptr);
    virtual LONG NotifyChangeKeyValue(BOOL watchSubtree, DWORD filter, HANDLE event,
                                      BOOL asynchronous = TRUE);
    virtual LONG DeleteSubKey(LPCWSTR name);
    virtual LONG RecurseDeleteKey(LPCWSTR name);
    virtual LONG DeleteValue(LPCWSTR name);
    virtual LONG GrantEveryoneFullAccess(bool recursive);

    LONG Close();
    HKEY Detach();
    void Attach(HKEY key);
    // The open key, still owned by this object.
    HKEY GetHandle() const;

protected:
    // Holds the given implementation, or a new plain one when it is empty.
    explicit CRegKey(std::shared_ptr<internal::CRegKeyImpl> impl);

private:
    std::shared_ptr<internal::CRegKeyImpl> m_impl;
};

} // namespace Tembra
