// The registrar: a registration script is split into tokens, parsed into a tree of keys and values, and
// written to or removed from the registry.
#include "internal/com_resources.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/atl/atlregistrar.h"
#include "wincompat/errors.h"
#include "wincompat/winreg.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <optional>

namespace ATL {
namespace {

std::atomic<bool> perUserRegistration{false};

struct Token {
    std::wstring text;
    bool quoted = false;
};

enum class Mode { Normal, NoRemove, ForceRemove };

struct Value {
    DWORD type = REG_SZ;
    std::wstring text;
    DWORD number = 0;
};

struct Entry {
    bool isValue = false; // a "val" line
    Mode mode = Mode::Normal;
    std::wstring name;
    std::optional<Value> value;
    std::vector<Entry> children;
};

struct Root {
    HKEY key = nullptr;
    bool classes = false; // HKCR: per-user registration maps it
    std::vector<Entry> entries;
};

using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;

// Tokens are separated by blanks; a token that starts with a quote runs to the closing quote ('' inside
// it is one quote).
std::optional<std::vector<Token>> tokenize(const std::wstring& script) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < script.size()) {
        if (std::iswspace(static_cast<wint_t>(script[at]))) {
            ++at;
            continue;
        }
        Token token;
        if (script[at] == L'\'') {
            token.quoted = true;
            ++at;
            for (;;) {
                if (at >= script.size())
                    return std::nullopt; // unterminated text
                if (script[at] == L'\'') {
                    if (at + 1 < script.size() && script[at + 1] == L'\'') {
                        token.text += L'\'';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                token.text += script[at++];
            }
        } else {
            while (at < script.size() && !std::iswspace(static_cast<wint_t>(script[at])))
                token.text += script[at++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// %NAME% replaced by its replacement (names without case), %% by %; an unknown name is an error.
std::optional<std::wstring> replace(const std::wstring& text, const Replacements& replacements) {
    std::wstring out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != L'%') {
            out += text[at];
            continue;
        }
        std::size_t end = text.find(L'%', at + 1);
        if (end == std::wstring::npos)
            return std::nullopt;
        std::wstring name = text.substr(at + 1, end - at - 1);
        if (name.empty()) {
            out += L'%';
        } else {
            auto found = std::find_if(replacements.begin(), replacements.end(), [&](const auto& r) {
                return wincompat::equalsIgnoreCase(r.first, name);
            });
            if (found == replacements.end())
                return std::nullopt;
            out += found->second;
        }
        at = end;
    }
    return out;
}

class Parser {
public:
    Parser(std::vector<Token> tokens, const Replacements& replacements)
        : m_tokens(std::move(tokens)), m_replacements(replacements) {}

    std::optional<std::vector<Root>> script() {
        std::vector<Root> roots;
        while (m_at < m_tokens.size()) {
            Root root;
            const Token& name = m_tokens[m_at++];
            if (name.quoted || !rootKey(name.text, root))
                return std::nullopt;
            if (!block(root.entries))
                return std::nullopt;
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    static bool rootKey(const std::wstring& name, Root& root) {
        auto is = [&](const wchar_t* a, const wchar_t* b) {
            return wincompat::equalsIgnoreCase(name, a) || wincompat::equalsIgnoreCase(name, b);
        };
        if (is(L"HKCR", L"HKEY_CLASSES_ROOT")) {
            root.key = HKEY_CLASSES_ROOT;
            root.classes = true;
        } else if (is(L"HKCU", L"HKEY_CURRENT_USER")) {
            root.key = HKEY_CURRENT_USER;
        } else if (is(L"HKLM", L"HKEY_LOCAL_MACHINE")) {
            root.key = HKEY_LOCAL_MACHINE;
        } else if (is(L"HKU", L"HKEY_USERS")) {
            root.key = HKEY_USERS;
        } else {
            return false;
        }
        return true;
    }
    bool isWord(const wchar_t* word) const {
        return m_at < m_tokens.size() && !m_tokens[m_at].quoted &&
               wincompat::equalsIgnoreCase(m_tokens[m_at].text, word);
    }
    bool expect(const wchar_t* word) {
        if (!isWord(word))
            return false;
        ++m_at;
        return true;
    }
    std::optional<std::wstring> name() {
        if (m_at >= m_tokens.size())
            return std::nullopt;
        const Token& token = m_tokens[m_at];
        if (!token.quoted && (token.text == L"{" || token.text == L"}" || token.text == L"="))
            return std::nullopt;
        ++m_at;
        return replace(token.text, m_replacements);
    }
    std::optional<Value> value() {
        Value out;
        if (expect(L"s"))
            out.type = REG_SZ;
        else if (expect(L"d"))
            out.type = REG_DWORD;
        else
            return std::nullopt;
        if (m_at >= m_tokens.size() || !m_tokens[m_at].quoted)
            return std::nullopt;
        auto text = replace(m_tokens[m_at++].text, m_replacements);
        if (!text)
            return std::nullopt;
        if (out.type == REG_DWORD) {
            try {
                std::size_t used = 0;
                unsigned long number = std::stoul(*text, &used, 0);
                if (used != text->size() || number > 0xFFFFFFFFul)
                    return std::nullopt;
                out.number = static_cast<DWORD>(number);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        out.text = std::move(*text);
        return out;
    }
    bool block(std::vector<Entry>& entries) {
        if (!expect(L"{"))
            return false;
        for (;;) {
            if (m_at >= m_tokens.size())
                return false;
            if (expect(L"}"))
                return true;
            Entry entry;
            if (expect(L"val")) {
                entry.isValue = true;
                auto valueName = name();
                if (!valueName || !expect(L"="))
                    return false;
                entry.name = std::move(*valueName);
                entry.value = value();
                if (!entry.value)
                    return false;
                entries.push_back(std::move(entry));
                continue;
            }
            if (expect(L"NoRemove"))
                entry.mode = Mode::NoRemove;
            else if (expect(L"ForceRemove"))
                entry.mode = Mode::ForceRemove;
            auto keyName = name();
            if (!keyName || keyName->empty())
                return false;
            entry.name = std::move(*keyName);
            if (expect(L"=")) {
                entry.value = value();
                if (!entry.value)
                    return false;
            }
            if (isWord(L"{") && !block(entry.children))
                return false;
            entries.push_back(std::move(entry));
        }
    }

    std::vector<Token> m_tokens;
    const Replacements& m_replacements;
    std::size_t m_at = 0;
};

HRESULT fromStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

LSTATUS setValue(HKEY key, const wchar_t* name, const Value& value) {
    if (value.type == REG_DWORD)
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                              sizeof value.number);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>((value.text.size() + 1) * sizeof(WCHAR)));
}

HRESULT registerEntries(HKEY parent, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        if (entry.isValue) {
            if (LSTATUS status = setValue(parent, entry.name.c_str(), *entry.value); status != ERROR_SUCCESS)
                return fromStatus(status);
            continue;
        }
        if (entry.mode == Mode::ForceRemove)
            SHDeleteKeyW(parent, entry.name.c_str()); // a missing key is nothing to remove
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(parent, entry.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                         nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS)
            return fromStatus(status);
        HRESULT result = S_OK;
        if (entry.value)
            result = fromStatus(setValue(key, nullptr, *entry.value));
        if (SUCCEEDED(result))
            result = registerEntries(key, entry.children);
        RegCloseKey(key);
        if (FAILED(result))
            return result;
    }
    return S_OK;
}

HRESULT unregisterEntries(HKEY parent, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        if (entry.isValue) {
            RegDeleteValueW(parent, entry.name.c_str());
            continue;
        }
        if (entry.mode == Mode::ForceRemove) {
            LSTATUS status = SHDeleteKeyW(parent, entry.name.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                return fromStatus(status);
            continue;
        }
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExW(parent, entry.name.c_str(), 0, KEY_READ | KEY_WRITE, &key);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        if (status != ERROR_SUCCESS)
            return fromStatus(status);
        HRESULT result = unregisterEntries(key, entry.children);
        DWORD subKeys = 0;
        bool empty = SUCCEEDED(result) &&
                     RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                     subKeys == 0;
        RegCloseKey(key);
        if (FAILED(result))
            return result;
        // A plain key goes once nothing is left below it; NoRemove keys stay.
        if (entry.mode == Mode::Normal && empty) {
            status = SHDeleteKeyW(parent, entry.name.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                return fromStatus(status);
        }
    }
    return S_OK;
}

} // namespace

HRESULT STDMETHODCALLTYPE CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item) {
    if (key == nullptr || item == nullptr)
        return E_INVALIDARG;
    for (auto& [name, text] : m_replacements)
        if (wincompat::equalsIgnoreCase(name, key)) {
            text = item;
            return S_OK;
        }
    m_replacements.emplace_back(key, item);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRegObject::ClearReplacements() {
    m_replacements.clear();
    return S_OK;
}

HRESULT CRegObject::ResourceRegister(LPCOLESTR fileName, UINT id, LPCOLESTR type) {
    return runResource(fileName, id, type, true);
}

HRESULT CRegObject::ResourceUnregister(LPCOLESTR fileName, UINT id, LPCOLESTR type) {
    return runResource(fileName, id, type, false);
}

HRESULT CRegObject::StringRegister(LPCOLESTR script) {
    return script == nullptr ? E_INVALIDARG : run(script, true);
}

HRESULT CRegObject::StringUnregister(LPCOLESTR script) {
    return script == nullptr ? E_INVALIDARG : run(script, false);
}

HRESULT CRegObject::runResource(LPCOLESTR fileName, UINT id, LPCOLESTR type, bool doRegister) {
    if (fileName == nullptr || type == nullptr)
        return E_INVALIDARG;
    auto host = wincompat::toHostPath(fileName);
    if (!host)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    DWORD error = 0;
    auto bytes = wincompat::com::readResource(*host, type, id, error);
    if (!bytes)
        return HRESULT_FROM_WIN32(error);
    std::string_view text(*bytes);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return run(wincompat::fromUtf8(text), doRegister);
}

HRESULT CRegObject::run(const std::wstring& script, bool doRegister) {
    auto tokens = tokenize(script);
    if (!tokens)
        return E_FAIL;
    auto roots = Parser(std::move(*tokens), m_replacements).script();
    if (!roots)
        return E_FAIL;
    for (const Root& root : *roots) {
        HKEY key = root.key;
        HKEY opened = nullptr;
        if (root.classes && perUserRegistration) {
            LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                                             KEY_READ | KEY_WRITE, nullptr, &opened, nullptr);
            if (status != ERROR_SUCCESS)
                return fromStatus(status);
            key = opened;
        }
        HRESULT result =
            doRegister ? registerEntries(key, root.entries) : unregisterEntries(key, root.entries);
        if (opened != nullptr)
            RegCloseKey(opened);
        if (FAILED(result))
            return result;
    }
    return S_OK;
}

HRESULT WINAPI AtlSetPerUserRegistration(bool perUser) {
    perUserRegistration = perUser;
    return S_OK;
}

HRESULT WINAPI AtlGetPerUserRegistration(bool* perUser) {
    if (perUser == nullptr)
        return E_POINTER;
    *perUser = perUserRegistration;
    return S_OK;
}

} // namespace ATL
