// The INI profile family: the text of one INI file as lines (lookups and edits with the Windows rules),
// its encodings on disk, and the locked read-modify-replace of a file.
#pragma once

#include "wincompat/types.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wincompat::profile {

// The text of an INI file. Lines keep their own line ends, so that an edit changes only the lines it
// touches; lines it adds end in CR LF. Sections and keys are compared without regard to case, and the
// first match wins.
class Document {
public:
    explicit Document(std::wstring_view text = {});

    std::wstring text() const;

    // The value of the first key of the first section of that name: the text after the first "=", without
    // blanks around it (empty for a key line without "="); nothing when the section or key is missing.
    std::optional<std::wstring> value(std::wstring_view section, std::wstring_view key) const;
    // The section names in file order (duplicates included).
    std::vector<std::wstring> sectionNames() const;
    // The key names of the first section of that name; nothing when it is missing.
    std::optional<std::vector<std::wstring>> keyNames(std::wstring_view section) const;
    // The lines of the first section of that name, without blanks around them, without empty lines and
    // comments; nothing when it is missing.
    std::optional<std::vector<std::wstring>> sectionLines(std::wstring_view section) const;

    // Edits; each returns whether the text changed.
    bool setValue(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    bool removeKey(std::wstring_view section, std::wstring_view key);
    bool removeSection(std::wstring_view section);

private:
    struct Line {
        std::wstring text;   // without its line end
        std::wstring ending; // "\r\n", "\n", "\r" or empty for a last line without one
    };
    struct Range {
        size_t header; // index of the section line
        size_t end;    // one past the section's last line
    };

    std::optional<Range> findSection(std::wstring_view section) const;
    std::optional<size_t> findKey(const Range& range, std::wstring_view key) const;

    std::vector<Line> m_lines;
};

enum class Encoding { Ansi, Utf16 };

// The text of a file as stored: UTF-16LE after the byte-order mark FF FE, else ANSI (code page 1252).
struct FileText {
    Encoding encoding = Encoding::Ansi;
    std::wstring text;
};
std::wstring decode(std::string_view bytes, Encoding& encoding);
std::string encode(std::wstring_view text, Encoding encoding);

// The host path of a profile file name: a name without a folder is in the Windows folder. On failure the
// Win32 code.
struct ProfilePath {
    std::filesystem::path host;
    DWORD error = 0;
};
ProfilePath profilePath(LPCWSTR fileName);

// Reads a profile file; nothing (with the Win32 code in error) when it cannot be read.
std::optional<FileText> readProfile(LPCWSTR fileName, DWORD& error);

// Applies edit to the file's text under the lock of its folder and replaces the file with the result
// when the text changed. A missing file starts empty, in ANSI, and is created only when create is set.
// Returns 0 or the Win32 code.
DWORD editProfile(LPCWSTR fileName, bool create, const std::function<bool(Document&)>& edit);

} // namespace wincompat::profile
