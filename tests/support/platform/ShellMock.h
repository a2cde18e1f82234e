// A GoogleMock substitute of the known-folder API, and a helper that hands out paths as the platform does.
#pragma once

#include "foundation/platform/ShlObjAPI.h"

#include "wincompat/windows.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

namespace tova::test {

template <class Base>
class ShellMock : public Base {
public:
    MOCK_METHOD(HRESULT, getKnownFolderPath, (REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*), (override));
};

// A copy of text in memory of the COM task allocator, as SHGetKnownFolderPath hands it out.
inline PWSTR taskMemoryText(const std::wstring& text) {
    auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

// An action that stores a task-memory copy of text in the path out-argument and returns result.
inline auto handOutPath(std::wstring text, HRESULT result = S_OK) {
    return [text, result](REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* path) {
        *path = taskMemoryText(text);
        return result;
    };
}

} // namespace tova::test
