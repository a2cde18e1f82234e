// Finding a section through the section header table of an ELF file.
#include "internal/elf_section.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <vector>

namespace wincompat::elf {
namespace {

static_assert(std::endian::native == std::endian::little, "the ELF reader assumes a little-endian host");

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
SectionRead readSectionOf(std::ifstream& in, std::uint64_t fileSize, std::string_view name,
                          std::string& out) {
    Ehdr header;
    if (!readAt(in, 0, &header, sizeof header) || header.e_shoff == 0 || header.e_shentsize != sizeof(Shdr))
        return SectionRead::Missing;

    // Many sections: the count and the name table's index move into section 0.
    std::uint64_t count = header.e_shnum;
    std::uint64_t namesIndex = header.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {
        Shdr first;
        if (!readAt(in, header.e_shoff, &first, sizeof first))
            return SectionRead::Missing;
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    if (count == 0 || namesIndex >= count || count > fileSize / sizeof(Shdr) ||
        !fits(header.e_shoff, count * sizeof(Shdr), fileSize))
        return SectionRead::Missing;

    std::vector<Shdr> sections(count);
    if (!readAt(in, header.e_shoff, sections.data(), count * sizeof(Shdr)))
        return SectionRead::Missing;

    const Shdr& namesSection = sections[namesIndex];
    if (namesSection.sh_type == SHT_NOBITS || namesSection.sh_size > kMaxSectionSize ||
        !fits(namesSection.sh_offset, namesSection.sh_size, fileSize))
        return SectionRead::Missing;
    std::string names(namesSection.sh_size, '\0');
    if (!readAt(in, namesSection.sh_offset, names.data(), names.size()))
        return SectionRead::Missing;

    for (const Shdr& section : sections) {
        if (section.sh_name >= names.size())
            continue;
        std::string_view sectionName(names.c_str() + section.sh_name);
        if (sectionName != name || section.sh_type == SHT_NOBITS)
            continue;
        if (section.sh_size > kMaxSectionSize)
            return SectionRead::TooLarge;
        if (!fits(section.sh_offset, section.sh_size, fileSize))
            return SectionRead::Missing;
        out.resize(section.sh_size);
        if (!readAt(in, section.sh_offset, out.data(), out.size()))
            return SectionRead::Missing;
        return SectionRead::Found;
    }
    return SectionRead::Missing;
}

} // namespace

SectionRead readSection(std::ifstream& in, std::uint64_t fileSize, std::string_view name, std::string& out) {
    unsigned char ident[EI_NIDENT] = {};
    if (fileSize < EI_NIDENT || !readAt(in, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) ||
        ident[EI_DATA] != ELFDATA2LSB)
        return SectionRead::Missing;
    if (ident[EI_CLASS] == ELFCLASS64)
        return readSectionOf<Elf64_Ehdr, Elf64_Shdr>(in, fileSize, name, out);
    if (ident[EI_CLASS] == ELFCLASS32)
        return readSectionOf<Elf32_Ehdr, Elf32_Shdr>(in, fileSize, name, out);
    return SectionRead::Missing;
}

} // namespace wincompat::elf
