// Reading one string value of HKEY_LOCAL_MACHINE, in the registry view of the program's own width.
#pragma once

#include <string>

// Opens HKEY_LOCAL_MACHINE\keyPath for reading and reads the string value into a buffer of 260 characters.
// True with the text in `value`; false, with `value` unchanged, when the key or value is missing or the text
// does not fit.
bool readRegistryString(const std::wstring& keyPath, const std::wstring& valueName, std::wstring& value);
