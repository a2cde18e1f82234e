// Reading a COM resource from a file's ".wccomrs" section, found through the ELF section headers.
#include "internal/com_resources.h"
#include "internal/text.h"

#include "wincompat/errors.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace wincompat::com {
namespace {

constexpr char kMagic[8] = {'W', 'C', 'C', 'O', 'M', 'R', '0', '1'};
constexpr const char* kSectionName = ".wccomrs";
constexpr std::uint64_t kMaxSection = 16u << 20;

bool readAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return in && static_cast<std::size_t>(in.gcount()) == size;
}

bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

template <class Ehdr, class Shdr>
std::optional<std::string> findSection(std::ifstream& in, std::uint64_t fileSize) {
    Ehdr header;
    if (!readAt(in, 0, &header, sizeof header) || header.e_shoff == 0 || header.e_shentsize != sizeof(Shdr))
        return std::nullopt;
    std::uint64_t count = header.e_shnum;
    std::uint64_t namesIndex = header.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {
        Shdr first;
        if (!readAt(in, header.e_shoff, &first, sizeof first))
            return std::nullopt;
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    if (count == 0 || namesIndex >= count || count > fileSize / sizeof(Shdr) ||
        !fits(header.e_shoff, count * sizeof(Shdr), fileSize))
        return std::nullopt;
    std::vector<Shdr> sections(count);
    if (!readAt(in, header.e_shoff, sections.data(), count * sizeof(Shdr)))
        return std::nullopt;
    const Shdr& names = sections[namesIndex];
    if (names.sh_type == SHT_NOBITS || names.sh_size > kMaxSection ||
        !fits(names.sh_offset, names.sh_size, fileSize))
        return std::nullopt;
    std::string nameTable(names.sh_size, '\0');
    if (!readAt(in, names.sh_offset, nameTable.data(), nameTable.size()))
        return std::nullopt;
    for (const Shdr& section : sections) {
        if (section.sh_name >= nameTable.size() ||
            std::strcmp(nameTable.c_str() + section.sh_name, kSectionName))
            continue;
        if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxSection ||
            !fits(section.sh_offset, section.sh_size, fileSize))
            return std::nullopt;
        std::string bytes(section.sh_size, '\0');
        if (!readAt(in, section.sh_offset, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

bool take(std::string_view& in, void* out, std::size_t size) {
    if (size > in.size())
        return false;
    std::memcpy(out, in.data(), size);
    in.remove_prefix(size);
    return true;
}

} // namespace

std::optional<std::string> readResource(const std::filesystem::path& file, std::wstring_view type, UINT id,
                                        DWORD& error) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(file, ec)) {
        error = ERROR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    unsigned char ident[EI_NIDENT] = {};
    std::optional<std::string> section;
    if (end >= EI_NIDENT && readAt(in, 0, ident, sizeof ident) && !std::memcmp(ident, ELFMAG, SELFMAG) &&
        ident[EI_DATA] == ELFDATA2LSB) {
        if (ident[EI_CLASS] == ELFCLASS64)
            section = findSection<Elf64_Ehdr, Elf64_Shdr>(in, static_cast<std::uint64_t>(end));
        else if (ident[EI_CLASS] == ELFCLASS32)
            section = findSection<Elf32_Ehdr, Elf32_Shdr>(in, static_cast<std::uint64_t>(end));
    }
    if (!section) {
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return std::nullopt;
    }
    // The record; the section may end in padding after it.
    std::string_view record(*section);
    char magic[8];
    std::uint32_t size = 0, count = 0;
    if (!take(record, magic, 8) || std::memcmp(magic, kMagic, 8) || !take(record, &size, 4) || size < 16 ||
        size > section->size() || !take(record, &count, 4)) {
        error = ERROR_INVALID_DATA;
        return std::nullopt;
    }
    record = std::string_view(*section).substr(16, size - 16);
    bool typeSeen = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t typeLength = 0, resourceId = 0, dataLength = 0;
        if (!take(record, &typeLength, 4) || typeLength > record.size()) {
            error = ERROR_INVALID_DATA;
            return std::nullopt;
        }
        std::wstring resourceType = fromUtf8(record.substr(0, typeLength));
        record.remove_prefix(typeLength);
        if (!take(record, &resourceId, 4) || !take(record, &dataLength, 4) || dataLength > record.size()) {
            error = ERROR_INVALID_DATA;
            return std::nullopt;
        }
        std::string data(record.substr(0, dataLength));
        record.remove_prefix(dataLength);
        if (!equalsIgnoreCase(resourceType, type))
            continue;
        typeSeen = true;
        if (resourceId == id)
            return data;
    }
    error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return std::nullopt;
}

} // namespace wincompat::com
