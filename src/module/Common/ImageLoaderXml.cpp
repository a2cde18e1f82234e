#include "module/Common/ImageLoaderXml.h"

namespace Dravik::ImageXml {
namespace {

constexpr std::size_t npos = std::wstring_view::npos;

bool isSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Reads a name (of an element or attribute) from at; returns where it ends.
std::size_t nameEnd(std::wstring_view xml, std::size_t at) {
    while (at < xml.size() && !isSpace(xml[at]) && xml[at] != L'=' && xml[at] != L'>' && xml[at] != L'/' &&
           xml[at] != L'<')
        ++at;
    return at;
}

std::size_t skipSpace(std::wstring_view xml, std::size_t at) {
    while (at < xml.size() && isSpace(xml[at]))
        ++at;
    return at;
}

// Where the construct that opens at `at` with `open` ends (just after `close`), or npos.
std::size_t after(std::wstring_view xml, std::size_t at, std::wstring_view open, std::wstring_view close) {
    const std::size_t found = xml.find(close, at + open.size());
    return found == npos ? npos : found + close.size();
}

} // namespace

std::vector<ValueSpan> imageSources(std::wstring_view xml) {
    std::vector<ValueSpan> found;
    std::size_t at = 0;
    while ((at = xml.find(L'<', at)) != npos) {
        const std::wstring_view rest = xml.substr(at);
        if (rest.starts_with(L"<!--")) {
            at = after(xml, at, L"<!--", L"-->");
        } else if (rest.starts_with(L"<![CDATA[")) {
            at = after(xml, at, L"<![CDATA[", L"]]>");
        } else if (rest.starts_with(L"<?")) {
            at = after(xml, at, L"<?", L"?>");
        } else if (rest.starts_with(L"<!") || rest.starts_with(L"</")) {
            at = after(xml, at, L"<", L">");
        } else {
            // A start tag: its name, then its attributes up to the closing '>'.
            const std::size_t nameBegin = at + 1;
            std::size_t cursor = nameEnd(xml, nameBegin);
            const bool isImage = xml.substr(nameBegin, cursor - nameBegin) == L"image";
            for (;;) {
                cursor = skipSpace(xml, cursor);
                if (cursor >= xml.size() || xml[cursor] == L'<')
                    break;
                if (xml[cursor] == L'>') {
                    ++cursor;
                    break;
                }
                const std::size_t attributeBegin = cursor;
                cursor = nameEnd(xml, cursor);
                if (cursor == attributeBegin) { // a stray '=' or '/'
                    ++cursor;
                    continue;
                }
                const std::wstring_view attribute = xml.substr(attributeBegin, cursor - attributeBegin);
                cursor = skipSpace(xml, cursor);
                if (cursor >= xml.size() || xml[cursor] != L'=')
                    continue;
                cursor = skipSpace(xml, cursor + 1);
                if (cursor >= xml.size() || (xml[cursor] != L'"' && xml[cursor] != L'\''))
                    continue;
                const std::size_t valueEnd = xml.find(xml[cursor], cursor + 1);
                if (valueEnd == npos)
                    return found;
                if (isImage && attribute == L"src")
                    found.push_back({cursor + 1, valueEnd});
                cursor = valueEnd + 1;
            }
            at = cursor;
        }
        if (at == npos || at >= xml.size())
            break;
    }
    return found;
}

} // namespace Dravik::ImageXml
