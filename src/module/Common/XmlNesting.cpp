#include "module/Common/XmlNesting.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>

namespace Ostrel::internal {

namespace {

// rapidxml's own character classes, so the walk splits the text exactly where the parser does.
using Classes = rapidxml::internal::lookup_tables<0>;

bool isWhitespace(char c) {
    return Classes::lookup_whitespace[static_cast<unsigned char>(c)] != 0;
}
bool isNameChar(char c) {
    return Classes::lookup_node_name[static_cast<unsigned char>(c)] != 0;
}
bool isAttributeNameChar(char c) {
    return Classes::lookup_attribute_name[static_cast<unsigned char>(c)] != 0;
}

void skipWhitespace(const char*& p) {
    while (isWhitespace(*p))
        ++p;
}
void skipName(const char*& p) {
    while (isNameChar(*p))
        ++p;
}

// Moves past the next occurrence of end; false when the text ends first.
bool skipPast(const char*& p, const char* end) {
    const char* found = std::strstr(p, end);
    if (found == nullptr)
        return false;
    p = found + std::strlen(end);
    return true;
}

bool startsWith(const char* p, const char* prefix) {
    return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
}

// A DOCTYPE runs to the first '>' outside square brackets.
bool skipDoctype(const char*& p) {
    while (*p != '>') {
        if (*p == '\0')
            return false;
        if (*p == '[') {
            ++p;
            for (int depth = 1; depth > 0; ++p) {
                if (*p == '[')
                    ++depth;
                else if (*p == ']')
                    --depth;
                else if (*p == '\0')
                    return false;
            }
        } else {
            ++p;
        }
    }
    ++p;
    return true;
}

// After "<!": a comment, CDATA, a DOCTYPE or another declaration, none of which holds elements.
bool skipMarkupDeclaration(const char*& p) {
    if (startsWith(p, "!--")) {
        p += 3;
        return skipPast(p, "-->");
    }
    if (startsWith(p, "![CDATA[")) {
        p += 8;
        return skipPast(p, "]]>");
    }
    if (startsWith(p, "!DOCTYPE") && isWhitespace(p[8])) {
        p += 9;
        return skipDoctype(p);
    }
    ++p;
    return skipPast(p, ">");
}

// After "<" of a start tag: its name and attributes. opens tells whether the element has content (">")
// rather than being empty ("/>").
bool readStartTag(const char*& p, bool& opens) {
    const char* name = p;
    skipName(p);
    if (p == name)
        return false;
    skipWhitespace(p);
    while (isAttributeNameChar(*p)) {
        while (isAttributeNameChar(*p))
            ++p;
        skipWhitespace(p);
        if (*p != '=')
            return false;
        ++p;
        skipWhitespace(p);
        const char quote = *p;
        if (quote != '\'' && quote != '"')
            return false;
        const char* close = std::strchr(p + 1, quote);
        if (close == nullptr)
            return false;
        p = close + 1;
        skipWhitespace(p);
    }
    if (*p == '>') {
        ++p;
        opens = true;
        return true;
    }
    if (p[0] == '/' && p[1] == '>') {
        p += 2;
        opens = false;
        return true;
    }
    return false;
}

// After "</": the end tag's name and '>'.
bool readEndTag(const char*& p) {
    skipName(p);
    skipWhitespace(p);
    if (*p != '>')
        return false;
    ++p;
    return true;
}

} // namespace

bool xmlNestingWithin(const char* text, std::size_t maxDepth) {
    const char* p = text;
    if (startsWith(p, "\xEF\xBB\xBF"))
        p += 3;
    std::size_t depth = 0;
    while (*p != '\0') {
        if (*p != '<') {
            // Character data inside an element; outside every element only blanks may stand.
            if (depth == 0 && !isWhitespace(*p))
                return false;
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        if (*p == '/') {
            if (depth == 0)
                return false;
            ++p;
            ok = readEndTag(p);
            --depth;
        } else if (*p == '?') {
            // XML declaration or processing instruction.
            ++p;
            ok = skipPast(p, "?>");
        } else if (*p == '!') {
            ok = skipMarkupDeclaration(p);
        } else {
            // An empty element lies one level down too, though nothing nests inside it.
            if (depth + 1 > maxDepth)
                return false;
            bool opens = false;
            ok = readStartTag(p, opens);
            if (opens)
                ++depth;
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace Ostrel::internal
