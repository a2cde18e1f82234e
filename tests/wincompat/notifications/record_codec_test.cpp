// The wire form of a toast record between the notification service and its clients: what goes in comes
// out, and a frame that is not a whole record is refused (any local process may write to the service).
#include "internal/winrt_notifications.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace tova::test {
namespace {

using wincompat::notifications::appendRecord;
using wincompat::notifications::Frames;
using wincompat::notifications::parseRecords;
using wincompat::notifications::replyRecords;
using wincompat::notifications::ToastRecord;

ToastRecord awkwardRecord() {
    ToastRecord record;
    record.id = std::numeric_limits<std::uint64_t>::max();
    record.applicationId = L"Vendor.Product";
    record.tag = L"12:34:"; // looks like a length and a separator
    record.group = L"";
    record.xml = "<toast launch=\"a:b\">\xD0\x96 \xE2\x82\xAC</toast>";
    record.suppressPopup = true;
    record.expiration = -5;
    record.owner = std::string("owner\0id", 8);
    record.ownerKey = 7;
    record.ownerPid = 4242;
    return record;
}

TEST(ToastRecordCodec, RecordsComeBackAsTheyWentAfterTheFramesBeforeThem) {
    Frames frames{"ok"};
    appendRecord(frames, awkwardRecord());
    ToastRecord plain;
    plain.id = 1;
    appendRecord(frames, plain);

    const auto records = parseRecords(frames, 1);
    ASSERT_EQ(2u, records.size());
    const ToastRecord expected = awkwardRecord();
    EXPECT_EQ(expected.id, records[0].id);
    EXPECT_EQ(expected.applicationId, records[0].applicationId);
    EXPECT_EQ(expected.tag, records[0].tag);
    EXPECT_EQ(expected.group, records[0].group);
    EXPECT_EQ(expected.xml, records[0].xml);
    EXPECT_TRUE(records[0].suppressPopup);
    EXPECT_EQ(expected.expiration, records[0].expiration);
    EXPECT_EQ(expected.owner, records[0].owner);
    EXPECT_EQ(expected.ownerKey, records[0].ownerKey);
    EXPECT_EQ(expected.ownerPid, records[0].ownerPid);
    EXPECT_EQ(1u, records[1].id);
    EXPECT_FALSE(records[1].expiration.has_value());
    EXPECT_FALSE(records[1].suppressPopup);
}

TEST(ToastRecordCodec, AFrameThatIsNotOneWholeRecordIsRefused) {
    Frames good;
    appendRecord(good, awkwardRecord());
    const std::string whole = good[0];
    const struct {
        const char* what;
        std::string frame;
    } cases[] = {
        {"empty", ""},
        {"cut in its last field", whole.substr(0, whole.size() - 1)},
        {"cut after a length", whole.substr(0, whole.find(':') + 1)},
        {"bytes after the last field", whole + "0:"},
        {"a length beyond the frame", "999:1"},
        {"a length that is no number", "x:1"},
        {"a length without digits", ":1"},
        {"an id that is no number", "1:x" + whole.substr(whole.find(':') + 1 + 20)},
        {"a process id too large", "1:11:a1:t1:g1:x1:00:1:o1:110:4294967296"},
        {"an empty key", "1:11:a1:t1:g1:x1:00:1:o0:1:1"},
    };
    // The same small frame with a process id that fits is taken.
    EXPECT_EQ(4294967295u,
              parseRecords(Frames{"ok", "1:11:a1:t1:g1:x1:00:1:o1:110:4294967295"}, 1).at(0).ownerPid);
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        // The service reads a damaged record in a request as a bad request; a client reads one in a reply as
        // bad data from the service, the Windows Runtime error its caller gets.
        EXPECT_THROW(parseRecords(Frames{"ok", bad.frame}, 1), std::invalid_argument);
        try {
            replyRecords(Frames{"ok", bad.frame});
            ADD_FAILURE() << "taken";
        } catch (const winrt::hresult_error& error) {
            EXPECT_EQ(static_cast<std::uint32_t>(error.code().value), 0x800706F7u); // RPC_X_BAD_STUB_DATA
        }
    }
}

} // namespace
} // namespace tova::test
