// The version-resource record that the build embeds in a deliverable (ELF section ".wcrsrc") and that a
// plain resource file carries (System32\kernel32.dll of the machine).
//
// Record layout (little-endian, no padding; docs/wincompat/version.md has the full description):
//   magic            8 bytes "WCRSRC01"
//   size             u32, the whole record in bytes, header included
//   fixed info       u32 × 9: file version MS, LS, product version MS, LS, flags mask, flags, OS, type,
//                    subtype
//   translations     u32 count, then count × (u16 language, u16 code page), in order
//   string tables    u32 count, then per table: u16 language, u16 code page, u32 string count, then per
//                    string: u32 name length, name bytes, u32 value length, value bytes (UTF-8, no
//                    terminator)
#pragma once

#include "wincompat/types.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace wincompat {

struct MachineDescription;

inline constexpr char kVersionRecordMagic[8] = {'W', 'C', 'R', 'S', 'R', 'C', '0', '1'};
inline constexpr const char* kVersionSectionName = ".wcrsrc";

struct VersionTranslation {
    WORD language = 0;
    WORD codePage = 0;
    friend bool operator==(const VersionTranslation&, const VersionTranslation&) = default;
};

struct VersionStringTable {
    VersionTranslation translation;
    std::vector<std::pair<std::wstring, std::wstring>> strings; // name, value; in order
};

struct VersionRecord {
    DWORD fileVersionMS = 0, fileVersionLS = 0;
    DWORD productVersionMS = 0, productVersionLS = 0;
    DWORD fileFlagsMask = 0x3F, fileFlags = 0;
    DWORD fileOS = 0x00040004; // VOS_NT_WINDOWS32
    DWORD fileType = 1;        // VFT_APP (2: VFT_DLL)
    DWORD fileSubtype = 0;
    std::vector<VersionTranslation> translations;
    std::vector<VersionStringTable> tables;
};

std::vector<std::byte> encodeVersionRecord(const VersionRecord& record);
// Nothing when the bytes do not start with a whole, well-formed record (bytes after it are ignored).
std::optional<VersionRecord> decodeVersionRecord(std::span<const std::byte> bytes);

// The outcome of looking for a record in a host file.
struct VersionRecordRead {
    std::optional<VersionRecord> record;
    // With no record: ERROR_FILE_NOT_FOUND (no such file), ERROR_ACCESS_DENIED (a folder or unreadable),
    // ERROR_RESOURCE_TYPE_NOT_FOUND (no record in the file), ERROR_INVALID_DATA (a damaged record).
    DWORD error = 0;
};
// Reads the record of a file without loading it: an ELF file's ".wcrsrc" section (found through the
// section headers), or a plain resource file that starts with the magic.
VersionRecordRead readVersionRecord(const std::filesystem::path& file);
// Writes a plain resource file (replaced as a whole, so a reader sees the old or the new file).
bool writeVersionRecordFile(const std::filesystem::path& file, const VersionRecord& record);

// Writes <system32>/kernel32.dll with FileVersion and ProductVersion "major.minor.build.revision" of the
// machine description, translation 0409/04B0.
void writeKernel32Version(const std::filesystem::path& system32, const MachineDescription& description);

} // namespace wincompat
