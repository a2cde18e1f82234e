#include "module/Common/AlertInfo.h"

#include "messaging/json/JSONFormatter.h"

#include <chrono>
#include <cwchar>
#include <limits>
#include <ratio>

namespace Dravik {

namespace {

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// "P" followed by a decimal number from 1 to 3. The number is read as the C library reads one: leading
// blanks and a sign are taken, and the digits end at the first other character ("P2x" is 2). No digit,
// or a value beyond 32 bits, is no priority.
bool readPriority(const std::wstring& text, std::int32_t& priority) {
    if (text.empty() || text.front() != L'P')
        return false;
    const wchar_t* digits = text.c_str() + 1;
    wchar_t* end = nullptr;
    const long long number = std::wcstoll(digits, &end, 10);
    if (end == digits || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return false;
    if (number < 1 || number > 3)
        return false;
    priority = static_cast<std::int32_t>(number);
    return true;
}

bool readSource(const std::wstring& text, std::uint32_t& source) {
    if (text == L"client") {
        source = 0;
        return true;
    }
    if (text == L"web") {
        source = 1;
        return true;
    }
    return false;
}

} // namespace

AlertInfo::AlertInfo()
    : created(
          std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count()) {}

bool parseAlertInfo(const std::wstring& text, AlertInfo& alert) {
    Ostrel::JSONFormatter alertJson;
    if (!alertJson.parse(text))
        return false;
    if (!alertJson.getString(L"id", alert.id) || !alertJson.getString(L"instanceId", alert.instanceId))
        return false;

    std::wstring priority;
    if (!alertJson.getString(L"priority", priority) || !readPriority(priority, alert.priority))
        return false;
    if (!alertJson.getString(L"product", alert.product))
        return false;

    // Optional members keep their defaults.
    alertJson.getString(L"content", alert.content);
    alertJson.getUInt(L"timeout", alert.timeout);
    alertJson.getUInt(L"sessionId", alert.sessionId);

    std::wstring source;
    if (!alertJson.getString(L"source", source) || !readSource(source, alert.source))
        return false;
    if (!alertJson.getBool(L"forcePreferredViewer", alert.forcePreferredViewer))
        return false;
    if (!alertJson.getStringArray(L"preferredViewer", alert.preferredViewers))
        return false;

    Ostrel::JSONFormatter context;
    if (!alertJson.getObject(L"context", context))
        return false;
    alert.context = context.toString();
    return true;
}

} // namespace Dravik
