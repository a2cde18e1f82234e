// The record as one flat JSON object of text members, in the record's order, without spaces.
#pragma once

#include "messaging/AnalyticsAPI/IFormatter.h"

#include <memory>
#include <string>

namespace Ostrel::Analytics {

class CJSONFormatter : public IFormatter {
public:
    bool Format(const TelemetryRecord& record, std::wstring& out) override;

    // A text as the inside of a JSON string: backspace, tab, line feed, form feed, carriage return,
    // quotation mark, slash and backslash by their short escapes; other characters below 0x20 and those
    // from 0x7F to 0x9F as \u00XX (upper-case digits); everything else as it is.
    static void AppendEscaped(const std::wstring& text, std::wstring& out);
};

std::unique_ptr<IFormatter> MakeJSONFormatter();

} // namespace Ostrel::Analytics
