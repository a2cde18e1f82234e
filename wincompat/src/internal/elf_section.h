// Reading one named section of an ELF file, the place where the emulated programs and libraries carry
// their resources.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace wincompat::elf {

// Sections larger than this are taken as damaged rather than read into memory.
inline constexpr std::uint64_t kMaxSectionSize = 16u << 20;

enum class SectionRead { Found, Missing, TooLarge };

// The bytes of the first section called `name` that has contents in a little-endian ELF file of either
// class, found through the section header table. Missing when the file is no such ELF file, its tables are
// damaged or it has no such section; TooLarge when the section is larger than kMaxSectionSize.
SectionRead readSection(std::ifstream& in, std::uint64_t fileSize, std::string_view name, std::string& out);

} // namespace wincompat::elf
