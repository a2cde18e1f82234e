// The XML document: read with rapidxml over UTF-8 (rapidxml classifies a character by its low eight bits,
// so over wide characters it would take a Cyrillic or CJK letter for '<' or a quote), references resolved
// here, and written back from the tree.
#include "internal/xml_dom.h"

#include "internal/text.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string_view>

namespace wincompat::notifications {
namespace {

using Node = rapidxml::xml_node<char>;

// References are left to resolve(): rapidxml would write a character reference as UTF-8 only for the
// characters it knows and keep an unknown entity as text, where a DOM refuses it.
constexpr int kParseFlags = rapidxml::parse_validate_closing_tags | rapidxml::parse_no_entity_translation |
                            rapidxml::parse_declaration_node | rapidxml::parse_comment_nodes |
                            rapidxml::parse_pi_nodes | rapidxml::parse_doctype_node;

struct ReadError {
    const char* where;
    std::wstring what;
};

// A character XML allows in a document.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The character a reference (the text between '&' and ';') names; nothing for an unknown entity or a
// number that names no character.
std::optional<char32_t> referenced(std::string_view name) {
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "amp")
        return U'&';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    char32_t code = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (!isXmlChar(code))
        return std::nullopt;
    return code;
}

// The value as the document holds it: line ends (CR LF, a lone CR) are one LF; with references, each is
// replaced by its character, and in an attribute a literal tab or line end is a blank.
std::string resolve(const char* raw, std::size_t size, bool references, bool attribute) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        char c = raw[i];
        if (c == '\r') {
            if (i + 1 < size && raw[i + 1] == '\n')
                ++i;
            c = '\n';
        }
        if (attribute && (c == '\n' || c == '\t')) {
            out.push_back(' ');
        } else if (references && c == '&') {
            const std::string_view rest(raw + i + 1, size - i - 1);
            const std::size_t end = rest.find(';');
            const auto code = end == std::string_view::npos ? std::nullopt : referenced(rest.substr(0, end));
            if (!code)
                throw ReadError{raw + i, L"a reference that names no character"};
            appendUtf8(out, *code);
            i += end + 1;
        } else if (references && attribute && c == '<') {
            throw ReadError{raw + i, L"'<' in an attribute value"};
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string valueOf(const Node& node, bool references = false) {
    return resolve(node.value(), node.value_size(), references, false);
}

void writeEscaped(std::string& out, std::string_view value, bool attribute) {
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += attribute ? ">" : "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        // Only a reference gives these in an attribute, and a CR anywhere: written as references, they
        // read back as they are.
        case '\t':
            out += attribute ? "&#x9;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#xA;" : "\n";
            break;
        case '\r':
            out += "&#xD;";
            break;
        default:
            out.push_back(c);
        }
    }
}

void write(std::string& out, const Node& node) {
    switch (node.type()) {
    case rapidxml::node_document:
        for (const Node* child = node.first_node(); child != nullptr; child = child->next_sibling())
            write(out, *child);
        break;
    case rapidxml::node_declaration:
        // The text is UTF-16: the declaration keeps its version and standalone, never an encoding.
        out += "<?xml version=\"";
        if (const auto* version = node.first_attribute("version"))
            out.append(version->value(), version->value_size());
        else
            out += "1.0";
        out += '"';
        if (const auto* standalone = node.first_attribute("standalone")) {
            out += " standalone=\"";
            out.append(standalone->value(), standalone->value_size());
            out += '"';
        }
        out += "?>";
        break;
    case rapidxml::node_element:
        out += '<';
        out.append(node.name(), node.name_size());
        for (const auto* attribute = node.first_attribute(); attribute != nullptr;
             attribute = attribute->next_attribute()) {
            out += ' ';
            out.append(attribute->name(), attribute->name_size());
            out += "=\"";
            writeEscaped(out, resolve(attribute->value(), attribute->value_size(), true, true), true);
            out += '"';
        }
        if (node.first_node() == nullptr) {
            out += "/>";
            break;
        }
        out += '>';
        for (const Node* child = node.first_node(); child != nullptr; child = child->next_sibling())
            write(out, *child);
        out += "</";
        out.append(node.name(), node.name_size());
        out += '>';
        break;
    case rapidxml::node_data:
        writeEscaped(out, valueOf(node, true), false);
        break;
    case rapidxml::node_cdata:
        out += "<![CDATA[" + valueOf(node) + "]]>";
        break;
    case rapidxml::node_comment:
        out += "<!--" + valueOf(node) + "-->";
        break;
    case rapidxml::node_pi:
        out += "<?";
        out.append(node.name(), node.name_size());
        if (node.value_size() != 0)
            out += ' ' + valueOf(node);
        out += "?>";
        break;
    case rapidxml::node_doctype:
        out += "<!DOCTYPE " + valueOf(node) + '>';
        break;
    }
}

// A text read into a tree. The tree points into the buffer.
struct Document {
    std::string buffer;
    rapidxml::xml_document<char> tree;

    // The root element, or nothing.
    const Node* root() const {
        for (const Node* node = tree.first_node(); node != nullptr; node = node->next_sibling())
            if (node->type() == rapidxml::node_element)
                return node;
        return nullptr;
    }
};

// The number of characters before where in the buffer (UTF-8 continuation bytes are not counted).
std::size_t characterAt(const std::string& buffer, const char* where) {
    std::size_t characters = 0;
    for (const char* c = buffer.data(); c < where; ++c)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80)
            ++characters;
    return characters;
}

std::wstring notWellFormed(const std::wstring& what) {
    return L"The XML is not well-formed: " + what;
}

// Reads text into document and writes it back; the error's text when it is not one well-formed document.
std::optional<std::wstring> read(const std::wstring& text, Document& document, std::string& written) {
    if (text.find(L'\0') != std::wstring::npos)
        return L"The XML holds a null character.";
    document.buffer = toUtf8(text);
    try {
        document.tree.parse<kParseFlags>(document.buffer.data());
        int elements = 0;
        for (const Node* node = document.tree.first_node(); node != nullptr; node = node->next_sibling())
            if (node->type() == rapidxml::node_element)
                ++elements;
        if (elements != 1)
            return notWellFormed(elements == 0 ? L"no root element." : L"more than one root element.");
        write(written, document.tree);
    } catch (const rapidxml::parse_error& error) {
        return notWellFormed(fromUtf8(error.what()) + L" (at character " +
                             std::to_wstring(characterAt(document.buffer, error.where<char>())) + L").");
    } catch (const ReadError& error) {
        return notWellFormed(error.what + L" (at character " +
                             std::to_wstring(characterAt(document.buffer, error.where)) + L").");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::wstring> serializeXml(const std::wstring& text, std::wstring& serialized) {
    // The document holds a 64 KB memory pool of its own: too much for a worker thread's stack.
    auto document = std::make_unique<Document>();
    std::string written;
    if (auto error = read(text, *document, written))
        return error;
    serialized = fromUtf8(written);
    return std::nullopt;
}

std::wstring rootAttribute(const std::wstring& xml, const std::wstring& name) {
    auto document = std::make_unique<Document>();
    std::string written;
    if (read(xml, *document, written))
        return {};
    const std::string wanted = toUtf8(name);
    const Node* root = document->root();
    const auto* attribute = root->first_attribute(wanted.data(), wanted.size());
    if (attribute == nullptr)
        return {};
    return fromUtf8(resolve(attribute->value(), attribute->value_size(), true, true));
}

} // namespace wincompat::notifications
