// The fully qualified name of the calling function, worked out at compile time from the compiler's
// pretty function name: namespaces and classes are kept; the return type, parameters, qualifiers and
// template arguments are dropped, anonymous namespaces are left out, and inside a lambda the name is the
// enclosing function's.
#pragma once

#include <cstddef>
#include <string_view>

namespace ETWLogging::detail {

template <std::size_t N>
struct FunctionName {
    wchar_t text[N]{};
    constexpr const wchar_t* c_str() const { return text; }
};

// Longer pretty names (huge template signatures) are cut before they are worked on.
constexpr std::size_t maxPrettyLength = 2048;

constexpr bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the word "operator" starts in a signature, or npos.
constexpr std::size_t findOperator(std::string_view text) {
    for (auto at = text.find("operator"); at != std::string_view::npos; at = text.find("operator", at + 1)) {
        bool startsWord = at == 0 || !isIdentifierChar(text[at - 1]);
        bool endsWord = at + 8 >= text.size() || !isIdentifierChar(text[at + 8]);
        if (startsWord && endsWord)
            return at;
    }
    return std::string_view::npos;
}

// Writes the qualified name of a pretty function name into out (room for maxPrettyLength + 1).
constexpr void qualifiedFunctionName(std::string_view pretty, char* out) {
    pretty = pretty.substr(0, maxPrettyLength);
    // Template argument bindings: " [with T = int]" or " [T = int]".
    pretty = pretty.substr(0, pretty.find(" ["));

    // Anonymous namespaces are left out.
    char cleaned[maxPrettyLength]{};
    std::size_t length = 0;
    for (std::size_t i = 0; i < pretty.size() && length + 1 < sizeof(cleaned);) {
        bool skipped = false;
        for (std::string_view anonymous :
             {std::string_view("(anonymous namespace)::"), std::string_view("{anonymous}::")}) {
            if (pretty.substr(i, anonymous.size()) == anonymous) {
                i += anonymous.size();
                skipped = true;
                break;
            }
        }
        if (!skipped)
            cleaned[length++] = pretty[i++];
    }
    std::string_view signature(cleaned, length);

    // Inside a lambda: the enclosing function's signature is everything before the first lambda scope.
    std::size_t lambda = std::string_view::npos;
    for (std::string_view marker : {std::string_view("::<lambda"), std::string_view("::(anonymous class)"),
                                    std::string_view("::(lambda at"), std::string_view("::(unnamed")}) {
        auto at = signature.find(marker);
        if (at < lambda)
            lambda = at;
    }
    signature = signature.substr(0, lambda);

    // The name ends at the parameter list; an operator's name runs up to its own parameter list.
    std::size_t op = findOperator(signature);
    std::size_t end = std::string_view::npos;
    std::size_t scanEnd = signature.size();
    if (op != std::string_view::npos) {
        std::size_t afterWord = op + 8;
        std::size_t from = signature.substr(afterWord, 2) == "()" ? afterWord + 2 : afterWord;
        end = signature.find('(', from);
        scanEnd = op;
    }
    // The name starts after the last blank outside template brackets (the return type comes first).
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < scanEnd; ++i) {
        char c = signature[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == '(' && depth == 0 && op == std::string_view::npos) {
            end = i;
            break;
        } else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    if (end == std::string_view::npos)
        end = signature.size();
    while (start < end && (signature[start] == '*' || signature[start] == '&'))
        ++start;

    // Drop template arguments (but not the symbol of an operator, e.g. "operator<").
    std::size_t keepFrom = op == std::string_view::npos ? end : op;
    std::size_t written = 0;
    depth = 0;
    for (std::size_t i = start; i < end; ++i) {
        char c = signature[i];
        if (i < keepFrom && c == '<') {
            ++depth;
            continue;
        }
        if (i < keepFrom && c == '>' && depth > 0) {
            --depth;
            continue;
        }
        if (depth == 0)
            out[written++] = c;
    }
    out[written] = '\0';
}

// The length of the qualified name of a pretty function name.
consteval std::size_t functionNameLength(const char* pretty) {
    char name[maxPrettyLength + 1]{};
    qualifiedFunctionName(pretty, name);
    return std::string_view(name).size();
}

template <std::size_t Length>
consteval FunctionName<Length + 1> makeFunctionName(const char* pretty) {
    char name[maxPrettyLength + 1]{};
    qualifiedFunctionName(pretty, name);
    FunctionName<Length + 1> result;
    for (std::size_t i = 0; i < Length; ++i)
        result.text[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    return result;
}

} // namespace ETWLogging::detail
