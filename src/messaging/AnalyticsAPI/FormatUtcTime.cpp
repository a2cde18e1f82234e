#include "messaging/AnalyticsAPI/CTracker.h"

#include <chrono>
#include <ctime>
#include <cwchar>
#include <optional>

namespace Ostrel::Analytics::internal {
namespace {

// The last second the runtime's 64-bit UTC conversion represents: 3000-12-31 23:59:59.
constexpr std::int64_t kLatestConvertible = 32535215999;

std::optional<std::tm> toUtcCalendar(std::int64_t utcSeconds) {
    if (utcSeconds < 0 || utcSeconds > kLatestConvertible)
        return std::nullopt;
    using namespace std::chrono;
    sys_seconds time{seconds{utcSeconds}};
    sys_days day = floor<days>(time);
    year_month_day date{day};
    if (!date.ok())
        return std::nullopt;
    hh_mm_ss clock{time - day};
    std::tm fields{};
    fields.tm_year = static_cast<int>(date.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.tm_hour = static_cast<int>(clock.hours().count());
    fields.tm_min = static_cast<int>(clock.minutes().count());
    fields.tm_sec = static_cast<int>(clock.seconds().count());
    fields.tm_wday = static_cast<int>(weekday{day}.c_encoding());
    fields.tm_yday = static_cast<int>((day - sys_days{date.year() / January / 1}).count());
    return fields;
}

bool inRange(const std::tm& fields) {
    return fields.tm_sec >= 0 && fields.tm_sec <= 60 && fields.tm_min >= 0 && fields.tm_min <= 59 &&
           fields.tm_hour >= 0 && fields.tm_hour <= 23 && fields.tm_mday >= 1 && fields.tm_mday <= 31 &&
           fields.tm_mon >= 0 && fields.tm_mon <= 11 && fields.tm_year >= 0 && fields.tm_wday >= 0 &&
           fields.tm_wday <= 6 && fields.tm_yday >= 0 && fields.tm_yday <= 365;
}

} // namespace

bool FormatUtcTime(std::int64_t utcSeconds, std::wstring& text) {
    std::optional<std::tm> fields = toUtcCalendar(utcSeconds);
    if (!fields || !inRange(*fields))
        return false;
    wchar_t buffer[50];
    std::size_t length = std::wcsftime(buffer, 50, L"%Y-%m-%d %TZ", &*fields);
    if (length == 0)
        return false;
    text.assign(buffer, length);
    return true;
}

} // namespace Ostrel::Analytics::internal
