// The value operations behind both the W and the A functions: they take and give the stored bytes.
#pragma once

#include "internal/registry_store.h"

#include <string_view>

namespace wincompat::registry {

// The value's type and stored bytes (the user's side first in the classes view).
LSTATUS queryValue(HKEY key, std::wstring_view name, DWORD& type, Bytes& stored);
LSTATUS setValue(HKEY key, std::wstring_view name, DWORD type, const Bytes& stored);

} // namespace wincompat::registry
