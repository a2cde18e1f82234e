#include "messaging/AnalyticsAPI/CJSONFormatter.h"

#include <cstdint>

namespace Ostrel::Analytics {

void CJSONFormatter::AppendEscaped(const std::wstring& text, std::wstring& out) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    for (wchar_t c : text) {
        switch (c) {
        case L'\b':
            out += L"\\b";
            break;
        case L'\t':
            out += L"\\t";
            break;
        case L'\n':
            out += L"\\n";
            break;
        case L'\f':
            out += L"\\f";
            break;
        case L'\r':
            out += L"\\r";
            break;
        case L'"':
            out += L"\\\"";
            break;
        case L'/':
            out += L"\\/";
            break;
        case L'\\':
            out += L"\\\\";
            break;
        default:
            auto unit = static_cast<std::uint32_t>(c);
            if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
                out += L"\\u00";
                out += kHex[(unit >> 4) & 0xF];
                out += kHex[unit & 0xF];
            } else {
                out += c;
            }
        }
    }
}

bool CJSONFormatter::Format(const TelemetryRecord& record, std::wstring& out) {
    out.clear();
    if (record.empty())
        return false;
    out += L'{';
    for (const auto& [key, value] : record) {
        out += L'"';
        AppendEscaped(key, out);
        out += L"\":\"";
        AppendEscaped(value, out);
        out += L"\",";
    }
    out.back() = L'}';
    return true;
}

std::unique_ptr<IFormatter> MakeJSONFormatter() {
    return std::make_unique<CJSONFormatter>();
}

} // namespace Ostrel::Analytics
