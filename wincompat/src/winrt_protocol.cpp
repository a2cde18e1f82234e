// The notification service's folder, addresses and the wire form of a toast record.
#include "internal/root.h"
#include "internal/text.h"
#include "internal/winrt_notifications.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace wincompat::notifications {

std::filesystem::path serviceFolder() {
    return runFolder() / "notifications";
}

std::string requestAddress() {
    return "ipc://" + (serviceFolder() / "service.ipc").string();
}

std::string eventAddress() {
    return "ipc://" + (serviceFolder() / "events.ipc").string();
}

double timeScale() {
    const char* text = std::getenv("WINCOMPAT_TOAST_TIME_SCALE");
    if (text == nullptr)
        return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    return end != text && scale > 0 ? scale : 1.0;
}

namespace {
constexpr std::size_t kRecordFrames = 10;
}

void appendRecord(Frames& frames, const ToastRecord& record) {
    frames.push_back(std::to_string(record.id));
    frames.push_back(toUtf8(record.applicationId));
    frames.push_back(toUtf8(record.tag));
    frames.push_back(toUtf8(record.group));
    frames.push_back(record.xml);
    frames.push_back(record.suppressPopup ? "1" : "0");
    frames.push_back(record.expiration ? std::to_string(*record.expiration) : std::string());
    frames.push_back(record.owner);
    frames.push_back(std::to_string(record.ownerKey));
    frames.push_back(std::to_string(record.ownerPid));
}

std::vector<ToastRecord> parseRecords(Frames frames, std::size_t first) {
    std::vector<ToastRecord> records;
    for (std::size_t at = first; at + kRecordFrames <= frames.size(); at += kRecordFrames) {
        ToastRecord record;
        record.id = std::stoull(frames[at]);
        record.applicationId = fromUtf8(frames[at + 1]);
        record.tag = fromUtf8(frames[at + 2]);
        record.group = fromUtf8(frames[at + 3]);
        record.xml = std::move(frames[at + 4]);
        record.suppressPopup = frames[at + 5] == "1";
        if (!frames[at + 6].empty())
            record.expiration = std::stoll(frames[at + 6]);
        record.owner = frames[at + 7];
        record.ownerKey = std::stoull(frames[at + 8]);
        record.ownerPid = static_cast<std::uint32_t>(std::stoul(frames[at + 9]));
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace wincompat::notifications
