// The key implementation of scrambled values: every value is stored as a REG_BINARY record (header and
// payload scrambled with the registry key text, guarded by an MD5 digest). Only QueryValue and SetValue are
// replaced; every typed form of the base reaches them.
#pragma once

#include "foundation/config/CRegKeyImpl.h"
#include "foundation/config/ObfuscatedValueHeader.h"

#include "wincompat/windows.h"

#include <vector>

namespace Tembra {

class CObfuscatedRegKeyImpl : public internal::CRegKeyImpl {
public:
    // The decoded value: its own type, the unscrambled payload (texts back in WCHAR form) and its size.
    LONG QueryValue(LPCWSTR name, DWORD* type, void* data, ULONG* bytes) override;
    // Stores the value as a record of type REG_BINARY.
    LONG SetValue(LPCWSTR name, DWORD type, const void* data, ULONG bytes) override;

    // Fills record (recordSize bytes) with the header and the scrambled payload.
    static LONG encodeValue(const BYTE* payload, DWORD length, DWORD type, BYTE* record, DWORD recordSize);
    // Checks a record and unscrambles its payload into data. The digest bytes of record are zeroed. Without
    // a size variable only the check and the type; without data the payload length in *dataSize.
    static LONG decodeValue(BYTE* record, DWORD recordSize, DWORD* type, BYTE* data, DWORD* dataSize);

private:
    // The raw record of a value (read under the name's ANSI form).
    LONG ReadRecord(LPCWSTR name, std::vector<BYTE>& record);
};

} // namespace Tembra
