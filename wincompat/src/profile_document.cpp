// The lines of an INI file: section lines "[name]", key lines "key=value", comments starting with ";".
#include "internal/profile.h"
#include "internal/text.h"

namespace wincompat::profile {
namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

std::wstring_view trim(std::wstring_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The name of a section line ("[" first, up to the first "]" or the end of the line).
std::optional<std::wstring_view> sectionName(std::wstring_view line) {
    line = trim(line);
    if (line.empty() || line.front() != L'[')
        return std::nullopt;
    line.remove_prefix(1);
    return trim(line.substr(0, line.find(L']')));
}

bool isComment(std::wstring_view line) {
    line = trim(line);
    return line.empty() || line.front() == L';';
}

struct Entry {
    std::wstring_view key;
    std::wstring_view value;
};

// A key line (the caller has ruled out section lines and comments).
Entry entryOf(std::wstring_view line) {
    line = trim(line);
    const size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos)
        return {line, {}};
    return {trim(line.substr(0, equals)), trim(line.substr(equals + 1))};
}

} // namespace

Document::Document(std::wstring_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos) {
            m_lines.push_back({std::wstring(text.substr(start)), {}});
            break;
        }
        size_t next = end + 1;
        if (text[end] == L'\r' && next < text.size() && text[next] == L'\n')
            ++next;
        m_lines.push_back(
            {std::wstring(text.substr(start, end - start)), std::wstring(text.substr(end, next - end))});
        start = next;
    }
}

std::wstring Document::text() const {
    std::wstring text;
    for (const Line& line : m_lines)
        text.append(line.text).append(line.ending);
    return text;
}

std::optional<Document::Range> Document::findSection(std::wstring_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i].text);
        if (!name || !equalsIgnoreCase(*name, section))
            continue;
        size_t end = i + 1;
        while (end < m_lines.size() && !sectionName(m_lines[end].text))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> Document::findKey(const Range& range, std::wstring_view key) const {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (!isComment(m_lines[i].text) && equalsIgnoreCase(entryOf(m_lines[i].text).key, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::wstring> Document::value(std::wstring_view section, std::wstring_view key) const {
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    const auto line = findKey(*range, key);
    if (!line)
        return std::nullopt;
    return std::wstring(entryOf(m_lines[*line].text).value);
}

std::vector<std::wstring> Document::sectionNames() const {
    std::vector<std::wstring> names;
    for (const Line& line : m_lines) {
        if (const auto name = sectionName(line.text))
            names.emplace_back(*name);
    }
    return names;
}

std::optional<std::vector<std::wstring>> Document::keyNames(std::wstring_view section) const {
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    std::vector<std::wstring> names;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        if (!isComment(m_lines[i].text))
            names.emplace_back(entryOf(m_lines[i].text).key);
    }
    return names;
}

std::optional<std::vector<std::wstring>> Document::sectionLines(std::wstring_view section) const {
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    std::vector<std::wstring> lines;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        if (!isComment(m_lines[i].text))
            lines.emplace_back(trim(m_lines[i].text));
    }
    return lines;
}

bool Document::setValue(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    const auto range = findSection(section);
    if (!range) {
        if (!m_lines.empty() && m_lines.back().ending.empty())
            m_lines.back().ending = L"\r\n";
        m_lines.push_back({L"[" + std::wstring(section) + L"]", L"\r\n"});
        m_lines.push_back({std::wstring(key) + L"=" + std::wstring(value), L"\r\n"});
        return true;
    }
    if (const auto line = findKey(*range, key)) {
        // The key keeps the spelling it has in the file.
        std::wstring text = std::wstring(entryOf(m_lines[*line].text).key) + L"=" + std::wstring(value);
        if (text == m_lines[*line].text)
            return false;
        m_lines[*line].text = std::move(text);
        if (m_lines[*line].ending.empty())
            m_lines[*line].ending = L"\r\n";
        return true;
    }
    // A new key goes after the section's last line that is not empty.
    size_t at = range->end;
    while (at > range->header + 1 && trim(m_lines[at - 1].text).empty())
        --at;
    if (m_lines[at - 1].ending.empty())
        m_lines[at - 1].ending = L"\r\n";
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                   Line{std::wstring(key) + L"=" + std::wstring(value), L"\r\n"});
    return true;
}

bool Document::removeKey(std::wstring_view section, std::wstring_view key) {
    const auto range = findSection(section);
    if (!range)
        return false;
    const auto line = findKey(*range, key);
    if (!line)
        return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
}

bool Document::removeSection(std::wstring_view section) {
    const auto range = findSection(section);
    if (!range)
        return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
}

} // namespace wincompat::profile
