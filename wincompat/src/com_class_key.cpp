// A class's server, as the registry names it.
#include "internal/com_class_key.h"

#include "internal/registry_text.h"

namespace wincompat::com {

std::optional<std::wstring> classServerValue(REFCLSID clsid, const wchar_t* serverKey) {
    OLECHAR text[39];
    StringFromGUID2(clsid, text, 39);
    auto value = readRegistryText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + text + L"\\" + serverKey,
                                  nullptr, true);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

} // namespace wincompat::com
