// Reading a COM resource from a file's ".wccomrs" section, found through the ELF section headers.
#include "internal/com_resources.h"
#include "internal/elf_section.h"
#include "internal/text.h"

#include "wincompat/errors.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace wincompat::com {
namespace {

constexpr char kMagic[8] = {'W', 'C', 'C', 'O', 'M', 'R', '0', '1'};
constexpr const char* kSectionName = ".wccomrs";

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
    std::string bytes;
    std::optional<std::string> section;
    if (elf::readSection(in, static_cast<std::uint64_t>(end), kSectionName, bytes) == elf::SectionRead::Found)
        section = std::move(bytes);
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
