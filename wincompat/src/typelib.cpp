// Type libraries: the text record of this machine (docs/wincompat/com.md), LoadTypeLib over it, and the
// registration keys under TypeLib and Interface.
//
//   TYPELIB 1                                   first line
//   library <name>                              the library's name
//   libid {GUID}
//   version <major>.<minor>
//   lcid <hex>                                  locale, hexadecimal (409)
//   flags <number>                              LIBFLAGS, decimal (optional, 0)
//   helpstring <text>                           (optional)
//   importlib <file>                            informative
//   record <name> / field <type> <name>         informative
//   interface <name> {IID} [oleautomation]      oleautomation: registered under Interface\{IID}
//   method <text>                               informative
//   coclass <name> {CLSID} / implements <name>  informative
#include "internal/com_resources.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/oletypelib.h"
#include "wincompat/winreg.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace {

struct InterfaceEntry {
    std::wstring name;
    IID iid{};
    bool registered = false;
};

struct TypeLibRecord {
    std::wstring name;
    std::wstring helpString;
    TLIBATTR attributes{};
    std::vector<InterfaceEntry> interfaces;
};

std::optional<TypeLibRecord> parseRecord(const std::wstring& text) {
    std::wistringstream lines(text);
    std::wstring line;
    bool first = true;
    bool haveLibId = false;
    TypeLibRecord record;
    record.attributes.syskind = SYS_WIN64;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        std::wistringstream words(line);
        std::wstring keyword;
        if (!(words >> keyword) || keyword[0] == L'#')
            continue;
        std::wstring rest;
        std::getline(words >> std::ws, rest);
        if (first) {
            if (keyword != L"TYPELIB" || rest != L"1")
                return std::nullopt;
            first = false;
            continue;
        }
        if (keyword == L"library") {
            record.name = rest;
        } else if (keyword == L"libid") {
            if (FAILED(CLSIDFromString(rest.c_str(), &record.attributes.guid)))
                return std::nullopt;
            haveLibId = true;
        } else if (keyword == L"version") {
            unsigned major = 0, minor = 0;
            wchar_t extra = 0;
            if (std::swscanf(rest.c_str(), L"%u.%u%lc", &major, &minor, &extra) != 2 || major > 0xFFFF ||
                minor > 0xFFFF)
                return std::nullopt;
            record.attributes.wMajorVerNum = static_cast<WORD>(major);
            record.attributes.wMinorVerNum = static_cast<WORD>(minor);
        } else if (keyword == L"lcid") {
            try {
                record.attributes.lcid = static_cast<LCID>(std::stoul(rest, nullptr, 16));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (keyword == L"flags") {
            try {
                record.attributes.wLibFlags = static_cast<WORD>(std::stoul(rest, nullptr, 10));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (keyword == L"helpstring") {
            record.helpString = rest;
        } else if (keyword == L"interface") {
            std::wistringstream parts(rest);
            InterfaceEntry entry;
            std::wstring iid, mark;
            if (!(parts >> entry.name >> iid) || FAILED(CLSIDFromString(iid.c_str(), &entry.iid)))
                return std::nullopt;
            while (parts >> mark)
                if (mark == L"oleautomation")
                    entry.registered = true;
            record.interfaces.push_back(std::move(entry));
        } else if (keyword != L"importlib" && keyword != L"record" && keyword != L"field" &&
                   keyword != L"method" && keyword != L"coclass" && keyword != L"implements") {
            return std::nullopt;
        }
    }
    if (first || !haveLibId || record.name.empty())
        return std::nullopt;
    return record;
}

class TypeLib final : public ITypeLib {
public:
    explicit TypeLib(TypeLibRecord record) : m_record(std::move(record)) {}
    const TypeLibRecord& record() const { return m_record; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (!InlineIsEqual(riid, IID_IUnknown) && !InlineIsEqual(riid, IID_ITypeLib))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<ITypeLib*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attributes) override {
        if (attributes == nullptr)
            return E_INVALIDARG;
        *attributes = new TLIBATTR(m_record.attributes);
        return S_OK;
    }
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attributes) override { delete attributes; }
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                               BSTR* helpFile) override {
        if (index != -1)
            return TYPE_E_ELEMENTNOTFOUND;
        if (name != nullptr)
            *name = SysAllocString(m_record.name.c_str());
        if (docString != nullptr)
            *docString = m_record.helpString.empty() ? nullptr : SysAllocString(m_record.helpString.c_str());
        if (helpContext != nullptr)
            *helpContext = 0;
        if (helpFile != nullptr)
            *helpFile = nullptr;
        return S_OK;
    }

private:
    static bool InlineIsEqual(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
    TypeLibRecord m_record;
    std::atomic<ULONG> m_references{1};
};

std::wstring guidText(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

std::wstring hex(DWORD value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", value);
    return text;
}

std::wstring decimal(DWORD value) {
    return std::to_wstring(value);
}

std::wstring versionKey(WORD major, WORD minor) {
    return hex(major) + L"." + hex(minor);
}

HRESULT registryError(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

// The classes root of one registration: HKCR, or the user's classes for the ForUser forms.
class ClassesRoot {
public:
    explicit ClassesRoot(bool forUser) {
        if (!forUser) {
            m_key = HKEY_CLASSES_ROOT;
            return;
        }
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                            nullptr, &m_opened, nullptr) == ERROR_SUCCESS)
            m_key = m_opened;
    }
    ~ClassesRoot() {
        if (m_opened != nullptr)
            RegCloseKey(m_opened);
    }
    HKEY key() const { return m_key; }

private:
    HKEY m_key = nullptr;
    HKEY m_opened = nullptr;
};

LSTATUS setText(HKEY root, const std::wstring& subKey, const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return status;
}

std::optional<std::wstring> readText(HKEY root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof buffer - sizeof(WCHAR);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    return std::wstring(buffer);
}

bool hasSubKeys(HKEY root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return count != 0;
}

HRESULT registerLibrary(ITypeLib* library, LPCOLESTR path, LPCOLESTR helpDir, bool forUser) {
    auto* own = dynamic_cast<TypeLib*>(library);
    if (own == nullptr || path == nullptr)
        return E_INVALIDARG;
    const TypeLibRecord& record = own->record();
    ClassesRoot classes(forUser);
    if (classes.key() == nullptr)
        return TYPE_E_REGISTRYACCESS;
    const std::wstring libId = guidText(record.attributes.guid);
    const std::wstring version = L"TypeLib\\" + libId + L"\\" +
                                 versionKey(record.attributes.wMajorVerNum, record.attributes.wMinorVerNum);
    const std::wstring title = record.helpString.empty() ? record.name : record.helpString;
    const std::wstring versionText =
        decimal(record.attributes.wMajorVerNum) + L"." + decimal(record.attributes.wMinorVerNum);
    for (LSTATUS status :
         {setText(classes.key(), version, nullptr, title),
          setText(classes.key(), version + L"\\" + hex(record.attributes.lcid) + L"\\win64", nullptr, path),
          setText(classes.key(), version + L"\\FLAGS", nullptr, decimal(record.attributes.wLibFlags)),
          setText(classes.key(), version + L"\\HELPDIR", nullptr, helpDir != nullptr ? helpDir : L"")})
        if (status != ERROR_SUCCESS)
            return registryError(status);
    // Interfaces marked for registration are marshalled by the automation marshaller on Windows.
    const std::wstring automationProxy = L"{00020424-0000-0000-C000-000000000046}";
    for (const InterfaceEntry& entry : record.interfaces) {
        if (!entry.registered)
            continue;
        const std::wstring key = L"Interface\\" + guidText(entry.iid);
        for (LSTATUS status : {setText(classes.key(), key, nullptr, entry.name),
                               setText(classes.key(), key + L"\\ProxyStubClsid", nullptr, automationProxy),
                               setText(classes.key(), key + L"\\ProxyStubClsid32", nullptr, automationProxy),
                               setText(classes.key(), key + L"\\TypeLib", nullptr, libId),
                               setText(classes.key(), key + L"\\TypeLib", L"Version", versionText)})
            if (status != ERROR_SUCCESS)
                return registryError(status);
    }
    return S_OK;
}

HRESULT unregisterLibrary(REFGUID libIdGuid, WORD major, WORD minor, LCID lcid, SYSKIND syskind,
                          bool forUser) {
    if (syskind != SYS_WIN64 && syskind != SYS_WIN32)
        return E_INVALIDARG;
    ClassesRoot classes(forUser);
    if (classes.key() == nullptr)
        return TYPE_E_REGISTRYACCESS;
    const std::wstring libId = guidText(libIdGuid);
    const std::wstring library = L"TypeLib\\" + libId;
    const std::wstring version = library + L"\\" + versionKey(major, minor);
    const std::wstring platform =
        version + L"\\" + hex(lcid) + (syskind == SYS_WIN64 ? L"\\win64" : L"\\win32");
    std::optional<std::wstring> path = readText(classes.key(), platform);
    if (!path)
        return TYPE_E_REGISTRYACCESS;
    // The interfaces are those of the library registered there, when it can still be read.
    ITypeLib* registered = nullptr;
    if (SUCCEEDED(LoadTypeLib(path->c_str(), &registered))) {
        for (const InterfaceEntry& entry : static_cast<TypeLib*>(registered)->record().interfaces) {
            const std::wstring key = L"Interface\\" + guidText(entry.iid);
            if (entry.registered && readText(classes.key(), key + L"\\TypeLib") == libId)
                SHDeleteKeyW(classes.key(), key.c_str());
        }
        registered->Release();
    }
    SHDeleteKeyW(classes.key(), platform.c_str());
    const std::wstring locale = version + L"\\" + hex(lcid);
    if (!hasSubKeys(classes.key(), locale))
        SHDeleteKeyW(classes.key(), locale.c_str());
    // The version goes when no locale is left in it (FLAGS and HELPDIR do not count).
    bool localeLeft = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(classes.key(), version.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD chars = 256;
            if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (!wincompat::equalsIgnoreCase(name, L"FLAGS") &&
                !wincompat::equalsIgnoreCase(name, L"HELPDIR"))
                localeLeft = true;
        }
        RegCloseKey(key);
    }
    if (!localeLeft)
        SHDeleteKeyW(classes.key(), version.c_str());
    if (!hasSubKeys(classes.key(), library))
        SHDeleteKeyW(classes.key(), library.c_str());
    return S_OK;
}

} // namespace

HRESULT WINAPI LoadTypeLib(LPCOLESTR file, ITypeLib** library) {
    if (library == nullptr)
        return E_INVALIDARG;
    *library = nullptr;
    if (file == nullptr)
        return E_INVALIDARG;
    std::wstring path(file);
    UINT id = 1;
    auto host = wincompat::toHostPath(path);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) {
        // "<file>\<n>": resource n of the file.
        std::size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return TYPE_E_CANTLOADLIBRARY;
        try {
            std::size_t used = 0;
            id = static_cast<UINT>(std::stoul(path.substr(slash + 1), &used, 10));
            if (used != path.size() - slash - 1)
                return TYPE_E_CANTLOADLIBRARY;
        } catch (const std::exception&) {
            return TYPE_E_CANTLOADLIBRARY;
        }
        host = wincompat::toHostPath(path.substr(0, slash));
        if (!host)
            return TYPE_E_CANTLOADLIBRARY;
    }
    DWORD error = 0;
    std::optional<std::string> bytes = wincompat::com::readResource(*host, L"TYPELIB", id, error);
    if (!bytes && error == ERROR_RESOURCE_TYPE_NOT_FOUND) {
        // A plain type-library file.
        std::ifstream in(*host, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.starts_with("TYPELIB"))
            bytes = std::move(content);
    }
    if (!bytes)
        return TYPE_E_CANTLOADLIBRARY;
    auto record = parseRecord(wincompat::fromUtf8(*bytes));
    if (!record)
        return TYPE_E_CANTLOADLIBRARY;
    *library = new TypeLib(std::move(*record));
    return S_OK;
}

HRESULT WINAPI RegisterTypeLib(ITypeLib* library, LPCOLESTR path, LPCOLESTR helpDir) {
    return registerLibrary(library, path, helpDir, false);
}

HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path, OLECHAR* helpDir) {
    return registerLibrary(library, path, helpDir, true);
}

HRESULT WINAPI UnRegisterTypeLib(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
    return unregisterLibrary(libId, major, minor, lcid, syskind, false);
}

HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
    return unregisterLibrary(libId, major, minor, lcid, syskind, true);
}
