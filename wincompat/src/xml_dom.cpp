// The XML document: read with expat over UTF-8 and written back as it is read, with no tree, so nothing
// in reading or writing grows with the document's depth. Expat checks that the text is well-formed XML
// 1.0 (names, attributes named once, references, characters, comments, processing instructions, the XML
// declaration, nothing but comments, processing instructions and white space around the root); on top of
// it the reader refuses a document type and more than 256 nested elements, as Windows' XML DOM does by
// default.
#include "internal/xml_dom.h"

#include "internal/text.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace wincompat::notifications {
namespace {

// The deepest nesting of elements a document may have (the root alone is 1).
constexpr int kMaxElementDepth = 256;

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A version as XML 1.0 writes it: "1." and digits.
bool isXml10Version(std::string_view version) {
    if (version.size() < 3 || version.substr(0, 2) != "1.")
        return false;
    for (const char c : version.substr(2))
        if (c < '0' || c > '9')
            return false;
    return true;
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

// White space that only references gave: written as references, so that the next reading keeps it (text
// of white space written as it is would be dropped there).
void writeBlanksAsReferences(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
        case ' ':
            out += "&#x20;";
            break;
        case '\t':
            out += "&#x9;";
            break;
        case '\n':
            out += "&#xA;";
            break;
        default:
            out += "&#xD;";
        }
    }
}

// One reading of a document: expat's events written out as a DOM serializer writes the document, and the
// root element's attributes kept.
class Reader {
public:
    explicit Reader(std::string text) : m_text(std::move(text)), m_parser(XML_ParserCreate("UTF-8")) {}

    // Reads the whole text; the error's text when it is not one well-formed document.
    std::optional<std::wstring> read() {
        if (!m_parser)
            throw std::bad_alloc();
        if (m_text.size() > static_cast<std::size_t>(INT_MAX))
            return L"The XML is too large.";
        XML_Parser parser = m_parser.get();
        XML_SetUserData(parser, this);
        XML_SetXmlDeclHandler(parser, &Reader::onDeclaration);
        XML_SetStartDoctypeDeclHandler(parser, &Reader::onDocumentType);
        XML_SetElementHandler(parser, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(parser, &Reader::onText);
        XML_SetCdataSectionHandler(parser, &Reader::onCdataStart, &Reader::onCdataEnd);
        XML_SetCommentHandler(parser, &Reader::onComment);
        XML_SetProcessingInstructionHandler(parser, &Reader::onInstruction);
        if (XML_Parse(parser, m_text.data(), static_cast<int>(m_text.size()), XML_TRUE) == XML_STATUS_OK)
            return std::nullopt;
        if (m_refusal.empty())
            m_refusal = fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)));
        return L"The XML is not well-formed: " + m_refusal + L" (at character " +
               std::to_wstring(characterAt(XML_GetCurrentByteIndex(parser))) + L").";
    }

    const std::string& written() const { return m_out; }
    const std::vector<std::pair<std::string, std::string>>& rootAttributes() const { return m_root; }

private:
    static Reader& of(void* data) { return *static_cast<Reader*>(data); }

    // Stops the reading at the current event with the error's text.
    void refuse(std::wstring what) {
        m_refusal = std::move(what);
        XML_StopParser(m_parser.get(), XML_FALSE);
    }

    // Before anything else is written: the pending text, and the '>' of an open start tag.
    void beginMarkup() {
        flushText();
        if (m_startTagOpen) {
            m_out += '>';
            m_startTagOpen = false;
        }
    }

    void flushText() {
        if (!m_hasText)
            return;
        m_hasText = false;
        // Text of white space as the document wrote it is no node of the document.
        if (!m_textHasReference && m_textIsBlank) {
            m_pendingText.clear();
            return;
        }
        if (m_startTagOpen) {
            m_out += '>';
            m_startTagOpen = false;
        }
        if (m_textIsBlank)
            writeBlanksAsReferences(m_out, m_pendingText);
        else
            writeEscaped(m_out, m_pendingText, false);
        m_pendingText.clear();
    }

    static void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char*, int standalone) {
        Reader& reader = of(data);
        if (version == nullptr || !isXml10Version(version)) {
            reader.refuse(L"the version is not 1.0");
            return;
        }
        // The text is UTF-16: the declaration keeps its version and standalone, never an encoding.
        reader.m_out += "<?xml version=\"";
        reader.m_out += version;
        reader.m_out += '"';
        if (standalone >= 0)
            reader.m_out += standalone == 1 ? " standalone=\"yes\"" : " standalone=\"no\"";
        reader.m_out += "?>";
    }

    static void XMLCALL onDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        of(data).refuse(L"a document type definition is prohibited");
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        Reader& reader = of(data);
        if (++reader.m_depth > kMaxElementDepth) {
            reader.refuse(L"more than " + std::to_wstring(kMaxElementDepth) + L" nested elements");
            return;
        }
        reader.beginMarkup();
        const bool root = reader.m_depth == 1;
        reader.m_out += '<';
        reader.m_out += name;
        for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
            reader.m_out += ' ';
            reader.m_out += attribute[0];
            reader.m_out += "=\"";
            writeEscaped(reader.m_out, attribute[1], true);
            reader.m_out += '"';
            if (root)
                reader.m_root.emplace_back(attribute[0], attribute[1]);
        }
        reader.m_startTagOpen = true;
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name) {
        Reader& reader = of(data);
        --reader.m_depth;
        reader.flushText();
        if (reader.m_startTagOpen) {
            reader.m_out += "/>";
            reader.m_startTagOpen = false;
            return;
        }
        reader.m_out += "</";
        reader.m_out += name;
        reader.m_out += '>';
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int size) {
        Reader& reader = of(data);
        const std::string_view piece(text, static_cast<std::size_t>(size));
        if (reader.m_inCdata) {
            reader.m_out.append(piece);
            return;
        }
        if (!reader.m_hasText) {
            reader.m_hasText = true;
            reader.m_textHasReference = false;
            reader.m_textIsBlank = true;
        }
        // A character or entity reference is its own event, and its text in the document starts with '&'.
        const XML_Index at = XML_GetCurrentByteIndex(reader.m_parser.get());
        if (at >= 0 && static_cast<std::size_t>(at) < reader.m_text.size() && reader.m_text[at] == '&')
            reader.m_textHasReference = true;
        for (const char c : piece)
            reader.m_textIsBlank = reader.m_textIsBlank && isBlank(c);
        reader.m_pendingText.append(piece);
    }

    static void XMLCALL onCdataStart(void* data) {
        Reader& reader = of(data);
        reader.beginMarkup();
        reader.m_out += "<![CDATA[";
        reader.m_inCdata = true;
    }

    static void XMLCALL onCdataEnd(void* data) {
        Reader& reader = of(data);
        reader.m_out += "]]>";
        reader.m_inCdata = false;
    }

    static void XMLCALL onComment(void* data, const XML_Char* comment) {
        Reader& reader = of(data);
        reader.beginMarkup();
        reader.m_out += "<!--";
        reader.m_out += comment;
        reader.m_out += "-->";
    }

    static void XMLCALL onInstruction(void* data, const XML_Char* target, const XML_Char* value) {
        Reader& reader = of(data);
        reader.beginMarkup();
        reader.m_out += "<?";
        reader.m_out += target;
        if (*value != '\0') {
            reader.m_out += ' ';
            reader.m_out += value;
        }
        reader.m_out += "?>";
    }

    // The number of characters before a byte of the text (UTF-8 continuation bytes are not counted).
    std::size_t characterAt(XML_Index byte) const {
        const std::size_t end = byte < 0 ? 0 : std::min(static_cast<std::size_t>(byte), m_text.size());
        std::size_t characters = 0;
        for (std::size_t i = 0; i < end; ++i)
            if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80)
                ++characters;
        return characters;
    }

    std::string m_text;
    Parser m_parser;
    std::string m_out;
    std::wstring m_refusal;
    std::vector<std::pair<std::string, std::string>> m_root;
    int m_depth = 0;
    bool m_startTagOpen = false;
    bool m_inCdata = false;
    // Character data since the last markup: its text, whether a reference gave any of it, whether it is
    // only white space.
    std::string m_pendingText;
    bool m_hasText = false;
    bool m_textHasReference = false;
    bool m_textIsBlank = true;
};

// Reads text as one document; the error's text when it is not one.
std::optional<std::wstring> read(const std::wstring& text, std::unique_ptr<Reader>& reader) {
    for (const wchar_t c : text) {
        if (c == L'\0')
            return L"The XML holds a null character.";
        if (!isScalarValue(static_cast<char32_t>(c)))
            return L"The XML is not well-formed: a character that is no Unicode character.";
    }
    reader = std::make_unique<Reader>(toUtf8(text));
    return reader->read();
}

} // namespace

std::optional<std::wstring> serializeXml(const std::wstring& text, std::wstring& serialized) {
    std::unique_ptr<Reader> reader;
    if (auto error = read(text, reader))
        return error;
    serialized = fromUtf8(reader->written());
    return std::nullopt;
}

std::wstring rootAttribute(const std::wstring& xml, const std::wstring& name) {
    std::unique_ptr<Reader> reader;
    if (read(xml, reader))
        return {};
    const std::string wanted = toUtf8(name);
    for (const auto& [attribute, value] : reader->rootAttributes())
        if (attribute == wanted)
            return fromUtf8(value);
    return {};
}

} // namespace wincompat::notifications
