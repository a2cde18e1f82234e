// The per-thread last error and FormatMessageW over the system's message table.
#include "wincompat/errors.h"

#include "internal/system_messages.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

bool isKnownLanguage(DWORD languageId) {
    WORD primary = languageId & 0x3FF;
    return languageId <= 0xFFFF && (primary == LANG_NEUTRAL || primary == 0x09); // neutral or English
}

// The n-th (1-based) insert of the caller's arguments, as a wide text.
const wchar_t* insertArgument(unsigned n, bool argumentArray, va_list* arguments) {
    const wchar_t* value;
    if (argumentArray) {
        value = reinterpret_cast<const wchar_t*>(reinterpret_cast<const DWORD_PTR*>(arguments)[n - 1]);
    } else {
        va_list walk;
        va_copy(walk, *arguments);
        for (unsigned i = 1; i < n; ++i)
            (void)va_arg(walk, void*);
        value = va_arg(walk, const wchar_t*);
        va_end(walk);
    }
    return value != nullptr ? value : L"(null)";
}

// Expands the escapes and inserts of a message text. Nothing when an insert cannot be served (no
// arguments, or a format other than the default "!s!").
std::optional<std::wstring> expand(std::wstring_view text, DWORD flags, va_list* arguments, bool& endsEarly) {
    bool ignoreInserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
    bool argumentArray = flags & FORMAT_MESSAGE_ARGUMENT_ARRAY;
    std::wstring out;
    endsEarly = false;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c != L'%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        wchar_t next = text[++i];
        if (next >= L'1' && next <= L'9') {
            size_t start = i - 1;
            unsigned n = next - L'0';
            if (i + 1 < text.size() && text[i + 1] >= L'0' && text[i + 1] <= L'9')
                n = n * 10 + (text[++i] - L'0');
            std::wstring_view format = L"s";
            if (i + 1 < text.size() && text[i + 1] == L'!') {
                size_t close = text.find(L'!', i + 2);
                if (close == std::wstring_view::npos)
                    return std::nullopt;
                format = text.substr(i + 2, close - i - 2);
                i = close;
            }
            if (ignoreInserts) {
                out += text.substr(start, i + 1 - start);
                continue;
            }
            if (arguments == nullptr || (format != L"s" && format != L"ls" && format != L"ws"))
                return std::nullopt;
            out += insertArgument(n, argumentArray, arguments);
            continue;
        }
        switch (next) {
        case L'0':
            endsEarly = true;
            return out;
        case L'n':
            out += L"\r\n";
            break;
        case L'r':
            out += L'\r';
            break;
        case L't':
            out += L'\t';
            break;
        case L'b':
            out += L' ';
            break;
        default: // "%%", "%.", "%!" and anything else: the character itself
            out += next;
            break;
        }
    }
    return out;
}

// Applies the line-width setting: 0 keeps the message's own line break at its end, the maximum replaces it
// by a blank, any other width breaks the text into lines of at most that many characters.
std::wstring applyWidth(const std::wstring& text, DWORD width, bool endsEarly) {
    if (endsEarly)
        return text;
    if (width == 0)
        return text + L"\r\n";
    if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK)
        return text + L" ";
    std::wstring out;
    size_t lineLength = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, L"\r\n") == 0) { // a hard break
            out += L"\r\n";
            lineLength = 0;
            i += 2;
            continue;
        }
        size_t end = text.find_first_of(L" \r", i);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring_view word(text.data() + i, end - i);
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            out += L"\r\n";
            lineLength = 0;
        } else if (lineLength > 0) {
            out += L' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
        i = end;
        while (i < text.size() && text[i] == L' ')
            ++i;
    }
    return out + L"\r\n";
}

DWORD fail(DWORD code) {
    lastError = code;
    return 0;
}

} // namespace

DWORD WINAPI GetLastError() {
    return lastError;
}

void WINAPI SetLastError(DWORD code) {
    lastError = code;
}

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                            DWORD size, va_list* arguments) {
    (void)source;
    if (flags & FORMAT_MESSAGE_FROM_STRING)
        return fail(ERROR_CALL_NOT_IMPLEMENTED);
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM))
        return fail(flags & FORMAT_MESSAGE_FROM_HMODULE ? ERROR_MR_MID_NOT_FOUND : ERROR_INVALID_PARAMETER);
    if (buffer == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    if (!isKnownLanguage(languageId))
        return fail(ERROR_RESOURCE_LANG_NOT_FOUND);
    const wchar_t* message = wincompat::systemMessageText(messageId);
    if (message == nullptr)
        return fail(ERROR_MR_MID_NOT_FOUND);
    bool endsEarly = false;
    auto expanded = expand(message, flags, arguments, endsEarly);
    if (!expanded)
        return fail(ERROR_INVALID_PARAMETER);
    std::wstring text = applyWidth(*expanded, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK, endsEarly);

    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t chars = text.size() + 1 > size ? text.size() + 1 : size;
        auto* allocated = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, chars * sizeof(wchar_t)));
        if (allocated == nullptr)
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        text.copy(allocated, text.size());
        allocated[text.size()] = 0;
        *reinterpret_cast<LPWSTR*>(buffer) = allocated;
    } else {
        if (text.size() + 1 > size)
            return fail(ERROR_INSUFFICIENT_BUFFER);
        text.copy(buffer, text.size());
        buffer[text.size()] = 0;
    }
    return static_cast<DWORD>(text.size());
}
