// The registry key implementation behind Tembra::CRegKey: owns one open key handle and does the work. Every
// typed query and set form reaches the registry through the two virtual operations QueryValue and SetValue,
// so a derived implementation that replaces them changes how every value is stored. Every result is a
// Win32 error code (0 for success).
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace Tembra::internal {

class CRegKeyImpl {
public:
    CRegKeyImpl() = default;
    CRegKeyImpl(const CRegKeyImpl&) = delete;
    CRegKeyImpl& operator=(const CRegKeyImpl&) = delete;
    // Closes the key.
    virtual ~CRegKeyImpl();

    // Values. A null name is the key's default value; sizes are in bytes unless they say characters.
    virtual LONG QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes);
    virtual LONG SetValue(LPCWSTR name, DWORD type, const void* data, ULONG bytes);
    virtual LONG SetGUIDValue(LPCWSTR name, REFGUID value);
    virtual LONG SetBinaryValue(LPCWSTR name, const void* data, ULONG bytes);
    virtual LONG SetDWORDValue(LPCWSTR name, DWORD value);
    virtual LONG SetQWORDValue(LPCWSTR name, ULONGLONG value);
    virtual LONG SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type);
    virtual LONG SetMultiStringValue(LPCWSTR name, LPCWSTR value);
    virtual LONG QueryGUIDValue(LPCWSTR name, GUID& value);
    virtual LONG QueryBinaryValue(LPCWSTR name, void* data, ULONG* bytes);
    virtual LONG QueryDWORDValue(LPCWSTR name, DWORD& value);
    virtual LONG QueryQWORDValue(LPCWSTR name, ULONGLONG& value);
    virtual LONG QueryStringValueToString(LPCWSTR name, std::wstring& value);
    // chars: the buffer's size in characters; on success the characters returned, terminator included. A
    // null buffer asks for the size.
    virtual LONG QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* chars);
    virtual LONG QueryMultiStringValue(LPCWSTR name, LPWSTR value, ULONG* chars);

    // Key security.
    virtual LONG GetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                                LPDWORD bytes);
    virtual LONG SetKeySecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor);

    // Opening and closing. A failed Create or Open leaves the key that was open.
    virtual LONG Create(HKEY parent, LPCWSTR name, LPWSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES securityAttributes, LPDWORD disposition);
    virtual LONG Open(HKEY parent, LPCWSTR name, REGSAM access);
    virtual LONG Close();
    virtual LONG Flush();
    // Gives the handle up without closing it.
    virtual HKEY Detach();
    // Takes a handle over; a handle held before is neither closed nor released.
    virtual void Attach(HKEY key);

    // Subkeys and change notification.
    virtual LONG EnumKey(DWORD index, LPWSTR name, LPDWORD chars, FILETIME* lastWriteTime);
    virtual LONG NotifyChangeKeyValue(BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous);
    // Deletes a subkey that has no subkeys, in the view in which this key was opened.
    virtual LONG DeleteSubKey(LPCWSTR name);
    // Deletes a subkey with everything below it, depth first.
    virtual LONG RecurseDeleteKey(LPCWSTR name);
    virtual LONG DeleteValue(LPCWSTR name);
    // Merges full access for Everyone into the key's access list (and its children's, when recursive).
    virtual LONG GrantEveryoneFullAccess(bool recursive);

    // Whether Close deletes the key (with everything below it) before closing it.
    virtual void SetDeleteOnClose(bool deleteOnClose);
    virtual bool GetDeleteOnClose();

    // The open key, still owned by this object; null while none is open.
    HKEY GetHandle() const { return m_key; }
    // The registry-view bits (KEY_WOW64_32KEY, KEY_WOW64_64KEY) the key was opened with.
    REGSAM GetViewFlags() const { return m_viewFlags; }

private:
    // Takes over a newly opened key in place of the present one; the result of closing the present one.
    LONG Replace(HKEY key, REGSAM access);

    HKEY m_key = nullptr;
    REGSAM m_viewFlags = 0;
    bool m_deleteOnClose = false;
};

} // namespace Tembra::internal
