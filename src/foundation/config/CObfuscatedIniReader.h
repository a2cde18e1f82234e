// The INI reader of scrambled values. Each value is a pair of lines: the header under "_" + key and the
// scrambled data under the key, both written by WritePrivateProfileStructW (hexadecimal digits and a
// checksum). Load reads the whole file into a cache and decodes the pairs; lookups answer from the cache
// and return decoded values only (plain values are loaded but never returned); writes go to the file and
// the cache together. Section and key names are compared exactly. One reader belongs to one thread.
#pragma once

#include "foundation/config/CBaseIniReader.h"
#include "foundation/config/ObfuscatedIniValueHeader.h"

#include <map>
#include <string>

namespace Tembra {

class CObfuscatedIniReader : public CBaseIniReader {
public:
    CObfuscatedIniReader() = default;

    // Empties the cache, reads the file and decodes every value that has a valid header. A second Load
    // starts again before the first section.
    bool Load(const std::wstring& path) override;
    // The decoded value as a number in the manner of _wtoi.
    bool LookupInt(const std::wstring& fullKey, int& value) override;
    bool LookupString(const std::wstring& fullKey, std::wstring& value) override;
    bool GetSection(const std::wstring& section, std::map<std::wstring, std::wstring>& values) override;
    // Scramble the value, write the header and data lines and update the cache. False (cache unchanged)
    // when no path is set, the value cannot be scrambled (an empty text) or a write fails.
    bool SetInt(const std::wstring& section, const std::wstring& key, int value) override;
    bool SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override;
    // During a load the first line of a key wins (force false). A header line ("_" + key, 74 characters
    // starting with "56585247") is kept aside for decoding and is not an entry.
    bool UpdateCache(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                     bool force) override;

    // Checks n scrambled bytes against the header (digest, length, magic) and unscrambles them into output
    // (size bytes; none: check only). 0, 13 (damaged), 234 (output too small) or 6001.
    static DWORD decodeValue(const BYTE* data, DWORD n, BYTE* output, DWORD size,
                             ObfuscatedIniValueHeader header);
    // Scrambles n plain bytes into output (size bytes) and fills the header. 0, 87 (output too small) or
    // 6000 (scrambling or digest failed, also for n = 0).
    static DWORD encodeValue(const BYTE* plain, DWORD n, DWORD type, BYTE* output, DWORD size,
                             ObfuscatedIniValueHeader& header);

private:
    struct Entry {
        std::wstring value;
        bool decoded = false;
        DWORD type = kIniValueText;
    };
    using Section = std::map<std::wstring, Entry>;

    // The entry of "section.key" (split at the first "."); null when missing.
    Entry* findEntry(const std::wstring& fullKey);
    void decodeEntry(const std::wstring& fullKey, const std::wstring& headerText);
    // Writes a header and its data with WritePrivateProfileStructW.
    bool writeValue(const std::wstring& section, const std::wstring& key, ObfuscatedIniValueHeader& header,
                    BYTE* data, DWORD n);

    std::map<std::wstring, std::wstring> m_headers; // full key -> header text, only while a file is parsed
    std::map<std::wstring, Section> m_sections;
    bool m_decodedOnly = true;
};

} // namespace Tembra
