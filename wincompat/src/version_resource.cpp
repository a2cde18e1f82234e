// The version record: its binary encoding, finding it in an ELF file or a plain resource file, and the
// machine's kernel32.dll.
#include "internal/version_resource.h"

#include "internal/elf_section.h"
#include "internal/root.h"
#include "internal/text.h"
#include "wincompat/errors.h"

#include <elf.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace wincompat {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the record and ELF reader assume a little-endian host");

// Larger record files are taken as damaged rather than read into memory.
constexpr std::uint64_t kMaxRecordSize = 16u << 20;
constexpr std::size_t kHeaderSize = sizeof(kVersionRecordMagic) + 4;

class Writer {
public:
    void u16(WORD v) { put(static_cast<unsigned>(v), 2); }
    void u32(DWORD v) { put(v, 4); }
    void text(const std::wstring& s) {
        std::string utf8 = toUtf8(s);
        u32(static_cast<DWORD>(utf8.size()));
        for (char c : utf8)
            bytes.push_back(static_cast<std::byte>(c));
    }
    std::vector<std::byte> bytes;

private:
    void put(DWORD v, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
    }
};

class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    bool u16(WORD& v) {
        DWORD wide = 0;
        if (!get(wide, 2))
            return false;
        v = static_cast<WORD>(wide);
        return true;
    }
    bool u32(DWORD& v) { return get(v, 4); }
    bool text(std::wstring& s) {
        DWORD length = 0;
        if (!u32(length) || length > bytes_.size() - pos_)
            return false;
        s = fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), length));
        pos_ += length;
        return true;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    bool get(DWORD& v, std::size_t count) {
        if (count > bytes_.size() - pos_)
            return false;
        v = 0;
        for (std::size_t i = 0; i < count; ++i)
            v |= static_cast<DWORD>(std::to_integer<unsigned>(bytes_[pos_ + i])) << (8 * i);
        pos_ += count;
        return true;
    }
    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
};

bool readAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return in && static_cast<std::size_t>(in.gcount()) == size;
}

VersionRecordRead failed(DWORD error) {
    return VersionRecordRead{std::nullopt, error};
}

VersionRecordRead decoded(std::span<const std::byte> bytes) {
    auto record = decodeVersionRecord(bytes);
    return record ? VersionRecordRead{std::move(record), 0} : failed(ERROR_INVALID_DATA);
}

DWORD packVersion(DWORD high, DWORD low) {
    return ((high & 0xFFFF) << 16) | (low & 0xFFFF);
}

} // namespace

std::vector<std::byte> encodeVersionRecord(const VersionRecord& record) {
    Writer w;
    for (char c : kVersionRecordMagic)
        w.bytes.push_back(static_cast<std::byte>(c));
    w.u32(0); // size, set below
    for (DWORD v :
         {record.fileVersionMS, record.fileVersionLS, record.productVersionMS, record.productVersionLS,
          record.fileFlagsMask, record.fileFlags, record.fileOS, record.fileType, record.fileSubtype})
        w.u32(v);
    w.u32(static_cast<DWORD>(record.translations.size()));
    for (const auto& t : record.translations) {
        w.u16(t.language);
        w.u16(t.codePage);
    }
    w.u32(static_cast<DWORD>(record.tables.size()));
    for (const auto& table : record.tables) {
        w.u16(table.translation.language);
        w.u16(table.translation.codePage);
        w.u32(static_cast<DWORD>(table.strings.size()));
        for (const auto& [name, value] : table.strings) {
            w.text(name);
            w.text(value);
        }
    }
    const auto size = static_cast<DWORD>(w.bytes.size());
    for (int i = 0; i < 4; ++i)
        w.bytes[sizeof(kVersionRecordMagic) + i] = static_cast<std::byte>((size >> (8 * i)) & 0xFF);
    return std::move(w.bytes);
}

std::optional<VersionRecord> decodeVersionRecord(std::span<const std::byte> bytes) {
    if (bytes.size() < kHeaderSize ||
        std::memcmp(bytes.data(), kVersionRecordMagic, sizeof kVersionRecordMagic))
        return std::nullopt;
    Reader header(bytes.subspan(sizeof kVersionRecordMagic, 4));
    DWORD size = 0;
    header.u32(size);
    if (size < kHeaderSize || size > bytes.size())
        return std::nullopt;

    Reader r(bytes.subspan(kHeaderSize, size - kHeaderSize));
    VersionRecord record;
    for (DWORD* field :
         {&record.fileVersionMS, &record.fileVersionLS, &record.productVersionMS, &record.productVersionLS,
          &record.fileFlagsMask, &record.fileFlags, &record.fileOS, &record.fileType, &record.fileSubtype})
        if (!r.u32(*field))
            return std::nullopt;
    DWORD translations = 0;
    if (!r.u32(translations))
        return std::nullopt;
    for (DWORD i = 0; i < translations; ++i) {
        VersionTranslation t;
        if (!r.u16(t.language) || !r.u16(t.codePage))
            return std::nullopt;
        record.translations.push_back(t);
    }
    DWORD tables = 0;
    if (!r.u32(tables))
        return std::nullopt;
    for (DWORD i = 0; i < tables; ++i) {
        VersionStringTable table;
        DWORD strings = 0;
        if (!r.u16(table.translation.language) || !r.u16(table.translation.codePage) || !r.u32(strings))
            return std::nullopt;
        for (DWORD j = 0; j < strings; ++j) {
            std::wstring name, value;
            if (!r.text(name) || !r.text(value))
                return std::nullopt;
            table.strings.emplace_back(std::move(name), std::move(value));
        }
        record.tables.push_back(std::move(table));
    }
    if (!r.atEnd())
        return std::nullopt;
    return record;
}

VersionRecordRead readVersionRecord(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status))
        return failed(ERROR_FILE_NOT_FOUND);
    if (std::filesystem::is_directory(status))
        return failed(ERROR_ACCESS_DENIED);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return failed(ERROR_ACCESS_DENIED);
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (end < 0)
        return failed(ERROR_ACCESS_DENIED);
    const auto fileSize = static_cast<std::uint64_t>(end);

    unsigned char ident[EI_NIDENT] = {};
    if (!readAt(in, 0, ident, std::min<std::uint64_t>(sizeof ident, fileSize)))
        return failed(ERROR_ACCESS_DENIED);

    if (fileSize >= sizeof kVersionRecordMagic &&
        !std::memcmp(ident, kVersionRecordMagic, sizeof kVersionRecordMagic)) {
        if (fileSize > kMaxRecordSize)
            return failed(ERROR_INVALID_DATA);
        std::vector<std::byte> bytes(fileSize);
        if (!readAt(in, 0, bytes.data(), bytes.size()))
            return failed(ERROR_ACCESS_DENIED);
        return decoded(bytes);
    }

    std::string section;
    elf::SectionRead result = elf::readSection(in, fileSize, kVersionSectionName, section);
    if (result == elf::SectionRead::TooLarge)
        return failed(ERROR_INVALID_DATA);
    if (result == elf::SectionRead::Missing)
        return failed(ERROR_RESOURCE_TYPE_NOT_FOUND);
    // The section may end in padding after the record (alignment, sanitizer red zones).
    return decoded(std::as_bytes(std::span(section)));
}

bool writeVersionRecordFile(const std::filesystem::path& file, const VersionRecord& record) {
    static std::atomic<unsigned> counter{0};
    const auto bytes = encodeVersionRecord(record);
    auto temporary = file;
    temporary += ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

void writeKernel32Version(const std::filesystem::path& system32, const MachineDescription& description) {
    VersionRecord record;
    record.fileVersionMS = packVersion(description.major, description.minor);
    record.fileVersionLS = packVersion(description.build, description.revision);
    record.productVersionMS = record.fileVersionMS;
    record.productVersionLS = record.fileVersionLS;
    record.fileType = 2; // VFT_DLL
    const std::wstring version =
        std::to_wstring(description.major) + L"." + std::to_wstring(description.minor) + L"." +
        std::to_wstring(description.build) + L"." + std::to_wstring(description.revision);
    const VersionTranslation english{0x0409, 0x04B0};
    record.translations = {english};
    record.tables = {
        {english,
         {{L"FileVersion", version}, {L"OriginalFilename", L"kernel32.dll"}, {L"ProductVersion", version}}}};
    std::error_code ignored;
    std::filesystem::create_directories(system32, ignored);
    writeVersionRecordFile(system32 / "kernel32.dll", record);
}

} // namespace wincompat
