// GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW over the version record of a file.
//
// The block handed to the caller holds everything VerQueryValueW gives out, so that its pointers point into
// the caller's buffer. Layout (offsets from the block's start, every part 4-byte aligned):
//   BlockHeader, then the translations (WORD language, WORD code page), the tables (BlockTable), the
//   strings of every table (BlockString), and the texts (wchar_t, each with its terminator).
#include "wincompat/version.h"

#include "internal/root.h"
#include "internal/text.h"
#include "internal/version_resource.h"
#include "wincompat/errors.h"

#include <cstddef>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using namespace wincompat;

constexpr DWORD kBlockMagic = 0x42564357; // "WCVB"

struct BlockHeader {
    DWORD magic;
    DWORD size;
    VS_FIXEDFILEINFO fixed;
    DWORD translationCount, translationOffset;
    DWORD tableCount, tableOffset;
};
struct BlockTable {
    WORD language, codePage;
    DWORD stringCount, stringOffset;
};
struct BlockString {
    DWORD nameOffset, nameLength;   // characters without the terminator
    DWORD valueOffset, valueLength; // characters without the terminator
};

class BlockBuilder {
public:
    // Reserves room for count objects of T and returns their offset.
    template <class T>
    DWORD reserve(std::size_t count) {
        align();
        const auto offset = static_cast<DWORD>(bytes_.size());
        bytes_.resize(bytes_.size() + count * sizeof(T));
        return offset;
    }
    template <class T>
    void put(DWORD offset, const T& value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }
    DWORD text(const std::wstring& s) {
        const DWORD offset = reserve<wchar_t>(s.size() + 1);
        std::memcpy(bytes_.data() + offset, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
        return offset;
    }
    std::vector<std::byte> finish() {
        align();
        return std::move(bytes_);
    }

private:
    void align() { bytes_.resize((bytes_.size() + 3) & ~std::size_t{3}); }
    std::vector<std::byte> bytes_;
};

std::vector<std::byte> buildBlock(const VersionRecord& record) {
    BlockBuilder b;
    const DWORD headerOffset = b.reserve<BlockHeader>(1);
    BlockHeader header{};
    header.magic = kBlockMagic;
    header.fixed = VS_FIXEDFILEINFO{0xFEEF04BD,
                                    0x00010000,
                                    record.fileVersionMS,
                                    record.fileVersionLS,
                                    record.productVersionMS,
                                    record.productVersionLS,
                                    record.fileFlagsMask,
                                    record.fileFlags,
                                    record.fileOS,
                                    record.fileType,
                                    record.fileSubtype,
                                    0,
                                    0};

    header.translationCount = static_cast<DWORD>(record.translations.size());
    header.translationOffset = b.reserve<WORD>(2 * record.translations.size());
    for (std::size_t i = 0; i < record.translations.size(); ++i) {
        const WORD pair[2] = {record.translations[i].language, record.translations[i].codePage};
        b.put(static_cast<DWORD>(header.translationOffset + i * sizeof pair), pair);
    }

    header.tableCount = static_cast<DWORD>(record.tables.size());
    header.tableOffset = b.reserve<BlockTable>(record.tables.size());
    for (std::size_t i = 0; i < record.tables.size(); ++i) {
        const auto& table = record.tables[i];
        BlockTable entry{table.translation.language, table.translation.codePage,
                         static_cast<DWORD>(table.strings.size()),
                         b.reserve<BlockString>(table.strings.size())};
        for (std::size_t j = 0; j < table.strings.size(); ++j) {
            const auto& [name, value] = table.strings[j];
            BlockString text{b.text(name), static_cast<DWORD>(name.size()), b.text(value),
                             static_cast<DWORD>(value.size())};
            b.put(static_cast<DWORD>(entry.stringOffset + j * sizeof text), text);
        }
        b.put(static_cast<DWORD>(header.tableOffset + i * sizeof entry), entry);
    }

    auto bytes = b.finish();
    header.size = static_cast<DWORD>(bytes.size());
    std::memcpy(bytes.data() + headerOffset, &header, sizeof header);
    return bytes;
}

// The block of a file, or nothing with the last error set.
std::optional<std::vector<std::byte>> fileBlock(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const auto host = toHostPath(path);
    if (!host) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    auto read = readVersionRecord(*host);
    if (!read.record) {
        SetLastError(read.error);
        return std::nullopt;
    }
    return buildBlock(*read.record);
}

// The components of a sub-block path; empty components (leading, doubled or trailing "\") are skipped.
std::vector<std::wstring_view> components(std::wstring_view path) {
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find(L'\\', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<DWORD> parseHex8(std::wstring_view text) {
    if (text.size() != 8)
        return std::nullopt;
    DWORD value = 0;
    for (wchar_t c : text) {
        if (!std::iswxdigit(static_cast<wint_t>(c)) || c > 0x7F)
            return std::nullopt;
        const auto lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        value = value * 16 + static_cast<DWORD>(lower <= L'9' ? lower - L'0' : lower - L'a' + 10);
    }
    return value;
}

template <class T>
T readAt(const std::byte* block, DWORD offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

bool inside(const BlockHeader& header, std::uint64_t offset, std::uint64_t size) {
    return offset <= header.size && size <= header.size - offset;
}

bool found(LPVOID* buffer, PUINT length, const void* pointer, UINT size) {
    *buffer = const_cast<void*>(pointer);
    if (length)
        *length = size;
    return true;
}

bool lookupString(const std::byte* block, const BlockHeader& header, std::wstring_view key,
                  std::wstring_view name, LPVOID* buffer, PUINT length) {
    const auto translation = parseHex8(key);
    if (!translation ||
        !inside(header, header.tableOffset, std::uint64_t{header.tableCount} * sizeof(BlockTable)))
        return false;
    const WORD language = HIWORD(*translation), codePage = LOWORD(*translation);
    for (DWORD i = 0; i < header.tableCount; ++i) {
        const auto table = readAt<BlockTable>(block, header.tableOffset + i * sizeof(BlockTable));
        if (table.language != language || table.codePage != codePage ||
            !inside(header, table.stringOffset, std::uint64_t{table.stringCount} * sizeof(BlockString)))
            continue;
        for (DWORD j = 0; j < table.stringCount; ++j) {
            const auto entry = readAt<BlockString>(block, table.stringOffset + j * sizeof(BlockString));
            if (!inside(header, entry.nameOffset, (std::uint64_t{entry.nameLength} + 1) * sizeof(wchar_t)) ||
                !inside(header, entry.valueOffset, (std::uint64_t{entry.valueLength} + 1) * sizeof(wchar_t)))
                continue;
            const auto* entryName = reinterpret_cast<const wchar_t*>(block + entry.nameOffset);
            if (equalsIgnoreCase(std::wstring_view(entryName, entry.nameLength), name))
                return found(buffer, length, block + entry.valueOffset, entry.valueLength + 1);
        }
    }
    return false;
}

} // namespace

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
    if (handle)
        *handle = 0;
    const auto block = fileBlock(path);
    return block ? static_cast<DWORD>(block->size()) : 0;
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto block = fileBlock(path);
    if (!block)
        return FALSE;
    if (size < block->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block->data(), block->size());
    return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID data, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
    if (!data || !subBlock || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* block = static_cast<const std::byte*>(data);
    const auto header = readAt<BlockHeader>(block, 0);
    if (header.magic != kBlockMagic || header.size < sizeof header) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }

    const auto parts = components(subBlock);
    bool ok = false;
    if (parts.empty()) {
        ok = found(buffer, length, block + offsetof(BlockHeader, fixed), sizeof(VS_FIXEDFILEINFO));
    } else if (parts.size() == 2 && equalsIgnoreCase(parts[0], L"VarFileInfo") &&
               equalsIgnoreCase(parts[1], L"Translation")) {
        const std::uint64_t bytes = std::uint64_t{header.translationCount} * 2 * sizeof(WORD);
        ok = header.translationCount > 0 && inside(header, header.translationOffset, bytes) &&
             found(buffer, length, block + header.translationOffset, static_cast<UINT>(bytes));
    } else if (parts.size() == 3 && equalsIgnoreCase(parts[0], L"StringFileInfo")) {
        ok = lookupString(block, header, parts[1], parts[2], buffer, length);
    }
    if (!ok) {
        *buffer = nullptr;
        if (length)
            *length = 0;
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    return ok ? TRUE : FALSE;
}
