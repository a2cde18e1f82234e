// The notification service's folder, addresses and the wire form of a toast record.
#include "internal/root.h"
#include "internal/text.h"
#include "internal/winrt_notifications.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace wincompat::notifications {

// Every path of the service, its lock, log and both IPC endpoints, lies in this folder.
std::filesystem::path serviceFolder() {
    return runFolder() / "notifications";
}

std::string requestAddress() {
    return "ipc://" + (serviceFolder() / "service.ipc").string();
}

std::string eventAddress() {
    return "ipc://" + (serviceFolder() / "events.ipc").string();
}

// Unset, unparseable, zero or negative text gives 1.0; only a leading number is read, so "10x"
// gives 10, and the service divides remaining time by the result.
double timeScale() {
    const char* text = std::getenv("WINCOMPAT_TOAST_TIME_SCALE");
    if (text == nullptr)
        return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    return end != text && scale > 0 ? scale : 1.0;
}

namespace {

// A record is one frame: its fields in a fixed order, each as its length in decimal, ':' and its bytes.
// (A list of a few hundred toasts cost each waiting notifier ten ZeroMQ messages a toast at every look.)
void appendField(std::string& frame, std::string_view field) {
    // For example "abc" becomes "3:abc" and an empty field becomes "0:".
    frame += std::to_string(field.size());
    frame += ':';
    frame += field;
}

// The next field of a record frame, from `at` on; throws std::invalid_argument when the frame ends early.
std::string_view nextField(std::string_view frame, std::size_t& at) {
    // The length must be all digits between `at` and the colon and must fit in the bytes after it;
    // for the frame "3:abc0:" read from 0 this returns "abc" and moves `at` to 5, and the next
    // call returns an empty field with `at` at 7.
    const std::size_t colon = frame.find(':', at);
    std::size_t length = 0;
    const char* first = frame.data() + at;
    const char* last = frame.data() + (colon == std::string_view::npos ? frame.size() : colon);
    const auto [end, error] = std::from_chars(first, last, length);
    if (colon == std::string_view::npos || first == last || end != last || error != std::errc() ||
        length > frame.size() - colon - 1)
        throw std::invalid_argument("bad toast record");
    at = colon + 1 + length;
    return frame.substr(colon + 1, length);
}

// The whole field must be a number of the type: an empty field, a sign on an unsigned type,
// trailing text or an overflowing value throws.
template <class Number>
Number parseNumber(std::string_view field) {
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || end != field.data() + field.size() || error != std::errc())
        throw std::invalid_argument("bad toast record");
    return value;
}

template <class Number>
Number numberField(std::string_view frame, std::size_t& at) {
    return parseNumber<Number>(nextField(frame, at));
}

} // namespace

// Ten fields are written in the order parseRecords reads them; an empty expiration field stands
// for none, and the reserve leaves room beyond the xml for the other fields.
void appendRecord(Frames& frames, const ToastRecord& record) {
    std::string frame;
    frame.reserve(record.xml.size() + 128);
    appendField(frame, std::to_string(record.id));
    appendField(frame, toUtf8(record.applicationId));
    appendField(frame, toUtf8(record.tag));
    appendField(frame, toUtf8(record.group));
    appendField(frame, record.xml);
    appendField(frame, record.suppressPopup ? "1" : "0");
    appendField(frame, record.expiration ? std::to_string(*record.expiration) : std::string());
    appendField(frame, record.owner);
    appendField(frame, std::to_string(record.ownerKey));
    appendField(frame, std::to_string(record.ownerPid));
    frames.push_back(std::move(frame));
}

// Each frame from index `first` on is one record; any damaged field throws std::invalid_argument,
// and so does a frame with bytes after its tenth field.
std::vector<ToastRecord> parseRecords(const Frames& frames, std::size_t first) {
    std::vector<ToastRecord> records;
    // When `first` is past the end, nothing is reserved and an empty list is returned.
    records.reserve(frames.size() > first ? frames.size() - first : 0);
    for (std::size_t index = first; index < frames.size(); ++index) {
        const std::string_view frame = frames[index];
        std::size_t at = 0;
        ToastRecord record;
        record.id = numberField<std::uint64_t>(frame, at);
        record.applicationId = fromUtf8(nextField(frame, at));
        record.tag = fromUtf8(nextField(frame, at));
        record.group = fromUtf8(nextField(frame, at));
        record.xml = nextField(frame, at);
        // Any text but "1" reads as false.
        record.suppressPopup = nextField(frame, at) == "1";
        if (const std::string_view expiration = nextField(frame, at); !expiration.empty())
            record.expiration = parseNumber<std::int64_t>(expiration);
        record.owner = nextField(frame, at);
        record.ownerKey = numberField<std::uint64_t>(frame, at);
        record.ownerPid = numberField<std::uint32_t>(frame, at);
        if (at != frame.size())
            throw std::invalid_argument("bad toast record");
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace wincompat::notifications
