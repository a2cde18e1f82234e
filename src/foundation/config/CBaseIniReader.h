// The base of the INI readers: the file path, reading a file line by line and parsing each line, and the
// plain forms of writing. The cache of values belongs to the derived reader.
#pragma once

#include "wincompat/windows.h"

#include <map>
#include <string>

namespace Tembra {

class CBaseIniReader {
public:
    CBaseIniReader() = default;
    virtual ~CBaseIniReader();
    CBaseIniReader(const CBaseIniReader&) = delete;
    CBaseIniReader& operator=(const CBaseIniReader&) = delete;

    // Reads the file (text mode) in pieces of at most 1023 bytes and hands each piece to ParseLine. An empty
    // path: false. A missing file: false and the path is kept, so that later writes create the file. Any
    // other open error: false and the path is forgotten.
    virtual bool Load(const std::wstring& path);
    // LookupInt / LookupString of section + "." + key.
    virtual bool GetInt(const std::wstring& section, const std::wstring& key, int& value);
    virtual bool GetString(const std::wstring& section, const std::wstring& key, std::wstring& value);
    // fullKey is split at its first "." into section and key.
    virtual bool LookupInt(const std::wstring& fullKey, int& value) = 0;
    virtual bool LookupString(const std::wstring& fullKey, std::wstring& value) = 0;
    // Copies every entry of the section (key -> value text) into values; false when the section is missing.
    virtual bool GetSection(const std::wstring& section, std::map<std::wstring, std::wstring>& values) = 0;
    // Plain forms: the number as "%d" text; the text written with WritePrivateProfileStringW (when a path is
    // set), then filed in the cache with force.
    virtual bool SetInt(const std::wstring& section, const std::wstring& key, int value);
    virtual bool SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    // Files one entry; true when a plain entry was stored.
    virtual bool UpdateCache(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                             bool force) = 0;
    // One line of the file in the thread's ANSI code page: a comment (";"), a section line "[name]" or an
    // entry "key=value", blanks around each part removed. True for a section line or an entry handed to the
    // cache.
    virtual bool ParseLine(const char* line);

protected:
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
    std::wstring m_currentSection;
};

} // namespace Tembra
