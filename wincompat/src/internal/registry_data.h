// Value data between the callers and the store. String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_LINK)
// are stored as UTF-16LE, the way Windows keeps them; W callers hand over and get back WCHAR text of 4
// bytes a character, A callers 1252 text of 1 byte a character. Other types are stored as given.
#pragma once

#include "internal/registry_store.h"

namespace wincompat::registry {

bool isText(DWORD type);

// A W caller's bytes as stored. A trailing piece of a character (1 to 3 bytes) is kept as one byte, so a
// size that is not a whole number of characters stays one (and reads back as a single extra byte).
Bytes fromWide(DWORD type, const BYTE* data, size_t bytes);
Bytes toWide(DWORD type, const Bytes& stored);
// An A caller's bytes as stored, and back; characters that 1252 lacks read as '?'.
Bytes fromAnsi(DWORD type, const BYTE* data, size_t bytes);
Bytes toAnsi(DWORD type, const Bytes& stored);

// The Windows size rules of a query: null data gives the size; data that does not fit gives
// ERROR_MORE_DATA with the size needed.
LSTATUS deliver(const Bytes& bytes, LPBYTE data, LPDWORD dataBytes);

} // namespace wincompat::registry
