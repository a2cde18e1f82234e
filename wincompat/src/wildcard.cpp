// Windows wildcard matching for FindFirstFileW. The pattern is read with the DOS rules the Windows file
// system applies: "?" matches one character, or nothing at a dot or at the end of the name; "*" directly
// before a dot stops at the name's last dot; a dot before "?", "*" or at the end of the pattern matches a
// dot or the end of the name. "*.*" thus matches every name, "*." the names without a dot and "name.*"
// also "name".
#include "internal/fs.h"
#include "internal/text.h"

#include <vector>

namespace wincompat {
namespace {

enum class Kind { Literal, Star, DosStar, DosQuestion, DosDot };

struct Token {
    Kind kind;
    wchar_t c = 0;
};

std::vector<Token> translate(std::wstring_view pattern) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (c == L'*')
            tokens.push_back({next == L'.' ? Kind::DosStar : Kind::Star});
        else if (c == L'?')
            tokens.push_back({Kind::DosQuestion});
        else if (c == L'.' && (next == L'?' || next == L'*' || next == L'\0'))
            tokens.push_back({Kind::DosDot});
        else
            tokens.push_back({Kind::Literal, c});
    }
    return tokens;
}

class Matcher {
public:
    Matcher(std::vector<Token> tokens, std::wstring name)
        : tokens_(std::move(tokens)), name_(std::move(name)), lastDot_(name_.rfind(L'.')),
          memo_((tokens_.size() + 1) * (name_.size() + 1), Unknown) {}

    bool match(size_t t, size_t n) {
        char& memo = memo_[t * (name_.size() + 1) + n];
        if (memo == Unknown)
            memo = compute(t, n) ? Yes : No;
        return memo == Yes;
    }

private:
    static constexpr char Unknown = 0, Yes = 1, No = 2;

    bool compute(size_t t, size_t n) {
        const size_t end = name_.size();
        if (t == tokens_.size())
            return n == end;
        const Token& token = tokens_[t];
        switch (token.kind) {
        case Kind::Literal:
            return n < end && name_[n] == token.c && match(t + 1, n + 1);
        case Kind::Star:
            for (size_t k = n; k <= end; ++k)
                if (match(t + 1, k))
                    return true;
            return false;
        case Kind::DosStar: {
            // Any run that does not take the name's last dot.
            const size_t limit = lastDot_ != std::wstring::npos && lastDot_ >= n ? lastDot_ : end;
            for (size_t k = n; k <= limit; ++k)
                if (match(t + 1, k))
                    return true;
            return false;
        }
        case Kind::DosQuestion: {
            if (n == end || name_[n] == L'.') {
                size_t next = t;
                while (next < tokens_.size() && tokens_[next].kind == Kind::DosQuestion)
                    ++next;
                return match(next, n);
            }
            return match(t + 1, n + 1);
        }
        case Kind::DosDot:
            if (n == end)
                return match(t + 1, n);
            return name_[n] == L'.' && match(t + 1, n + 1);
        }
        return false;
    }

    std::vector<Token> tokens_;
    std::wstring name_;
    size_t lastDot_;
    std::vector<char> memo_;
};

} // namespace

bool hasWildcards(std::wstring_view text) {
    return text.find_first_of(L"*?") != std::wstring_view::npos;
}

bool matchesWildcard(std::wstring_view pattern, std::wstring_view name) {
    if (pattern == L"*" || pattern == L"*.*")
        return true;
    Matcher matcher(translate(foldCase(pattern)), foldCase(name));
    return matcher.match(0, 0);
}

} // namespace wincompat
