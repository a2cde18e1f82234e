// Toasts in the machine's notification service: showing, removal from the history, replacement by tag and
// group, and the events that reach the owner's handlers on a worker thread.
#include "notifications_support.h"

#include "internal/winrt_notifications.h"
#include "internal/zmq.h"
#include "test_machine.h"
#include "wincompat/winrt/Windows.Foundation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tova::test {
namespace {

namespace Foundation = winrt::Windows::Foundation;
using Reason = Notifications::ToastDismissalReason;

class ToastServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerApplicationId(L"Vendor.Product");
        registerApplicationId(L"Vendor.Other");
        notifier = Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Product");
    }

    Notifications::ToastNotification
    show(const std::wstring& tag, const std::wstring& group,
         const std::wstring& xml = L"<toast launch=\"go\"><visual/></toast>") {
        auto toast = makeToast(xml);
        toast.Tag(tag);
        toast.Group(group);
        notifier.Show(toast);
        return toast;
    }

    // The one toast with that tag (fails the test when there is not exactly one).
    ToastTesting::ShownToast only(const std::wstring& tag) {
        auto toasts = toastsTagged(tag);
        EXPECT_EQ(1u, toasts.size());
        return toasts.empty() ? ToastTesting::ShownToast{} : toasts.front();
    }

    Notifications::ToastNotifier notifier{nullptr};
};

TEST_F(ToastServiceTest, ShownToastIsKeptWithItsProperties) {
    auto toast = makeToast(L"<toast launch=\"action=open&amp;id=7\"><visual/></toast>");
    toast.Tag(L"t1");
    toast.Group(L"g1");
    toast.SuppressPopup(true);
    const Foundation::DateTime expiration = winrt::clock::now() + std::chrono::hours(2);
    toast.ExpirationTime(expiration);
    notifier.Show(toast);

    const auto kept = only(L"t1");
    EXPECT_EQ(L"Vendor.Product", kept.applicationId);
    EXPECT_EQ(L"g1", kept.group);
    EXPECT_EQ(L"action=open&id=7", kept.launch);
    EXPECT_NE(std::wstring::npos, kept.xml.find(L"<visual/>"));
    EXPECT_TRUE(kept.suppressPopup);
    ASSERT_TRUE(kept.expiration);
    EXPECT_EQ(expiration.time_since_epoch().count(), *kept.expiration);
    EXPECT_EQ(static_cast<std::uint32_t>(getpid()), kept.ownerPid);
}

TEST_F(ToastServiceTest, HistoryRemoveTakesOnlyTheToastOfThatTagGroupAndApplication) {
    show(L"rm", L"g1");
    show(L"rm", L"g2");
    Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Other").Show([] {
        auto toast = makeToast();
        toast.Tag(L"rm");
        toast.Group(L"g1");
        return toast;
    }());
    ASSERT_EQ(3u, toastsTagged(L"rm").size());

    const auto history = Notifications::ToastNotificationManager::History();
    history.Remove(L"rm", L"g1", L"Vendor.Product");
    auto left = toastsTagged(L"rm");
    ASSERT_EQ(2u, left.size());
    for (const auto& toast : left)
        EXPECT_FALSE(toast.group == L"g1" && toast.applicationId == L"Vendor.Product");

    EXPECT_NO_THROW(history.Remove(L"rm", L"g1", L"Vendor.Product")); // not there any more: no error
    EXPECT_NO_THROW(history.Remove(L"other", L"g9", L"Vendor.Unregistered"));
    EXPECT_EQ(2u, toastsTagged(L"rm").size());
}

TEST_F(ToastServiceTest, GetHistoryGivesCopiesOfTheApplicationsKeptToasts) {
    auto shown = show(L"h1", L"g1", L"<toast launch=\"one\"/>");
    shown.SuppressPopup(true); // after the show: the kept toast does not change
    show(L"h2", L"g2");
    Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Other").Show(makeToast());

    const auto history = Notifications::ToastNotificationManager::History();
    // The kept toasts of this test (others of the program may be kept too), in their order.
    const auto keptHere = [&] {
        std::vector<Notifications::ToastNotification> here;
        for (const auto& toast : history.GetHistory(L"Vendor.Product"))
            if (toast.Tag() == L"h1" || toast.Tag() == L"h2")
                here.push_back(toast);
        return here;
    };
    auto kept = keptHere();
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ(L"h1", kept[0].Tag());
    EXPECT_EQ(L"g1", kept[0].Group());
    EXPECT_EQ(L"<toast launch=\"one\"/>", kept[0].Content().GetXml());
    EXPECT_FALSE(kept[0].SuppressPopup());
    EXPECT_FALSE(kept[0] == shown); // a copy, not the shown object
    EXPECT_EQ(L"h2", kept[1].Tag());

    history.Remove(L"h1", L"g1", L"Vendor.Product");
    kept = keptHere();
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(L"h2", kept[0].Tag());
    EXPECT_TRUE(history.GetHistory(L"Vendor.Unknown").empty());
}

TEST_F(ToastServiceTest, SameTagGroupAndApplicationReplacesTheToast) {
    EventLog log;
    auto first = show(L"same", L"g", L"<toast launch=\"first\"/>");
    first.Dismissed(log.dismissedHandler());
    show(L"same", L"g", L"<toast launch=\"second\"/>");
    EXPECT_EQ(L"second", only(L"same").launch);

    show(L"same", L"other group");
    EXPECT_EQ(2u, toastsTagged(L"same").size());
    // Toasts without a tag never replace each other (counted from what earlier tests of the same process
    // left).
    const std::size_t untagged = toastsTagged(L"").size();
    show(L"", L"g");
    show(L"", L"g");
    EXPECT_EQ(untagged + 2, toastsTagged(L"").size());
    EXPECT_TRUE(log.entries().empty()) << "a replaced toast got an event";
}

class DismissalReasonTest : public ToastServiceTest, public ::testing::WithParamInterface<Reason> {};

TEST_P(DismissalReasonTest, ReachesTheOwnersHandlerOnAWorkerThread) {
    EventLog log;
    auto toast = show(L"dismiss-me", L"g");
    toast.Dismissed(log.dismissedHandler());
    toast.Failed(log.failedHandler());
    const auto kept = only(L"dismiss-me");

    ASSERT_EQ(S_OK, ToastTesting::dismissToast(kept.id, GetParam()));
    const auto events = log.waitFor(1);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("dismissed", events[0].kind);
    EXPECT_EQ(static_cast<std::int64_t>(GetParam()), events[0].value);
    EXPECT_NE(std::this_thread::get_id(), events[0].thread);
    EXPECT_TRUE(toastsTagged(L"dismiss-me").empty());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), ToastTesting::dismissToast(kept.id, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(AllReasons, DismissalReasonTest,
                         ::testing::Values(Reason::UserCanceled, Reason::ApplicationHidden,
                                           Reason::TimedOut));

TEST_F(ToastServiceTest, FailedCarriesItsErrorCode) {
    EventLog log;
    auto toast = show(L"fail-me", L"g");
    toast.Dismissed(log.dismissedHandler());
    toast.Failed(log.failedHandler());

    ASSERT_EQ(S_OK, ToastTesting::failToast(only(L"fail-me").id, static_cast<HRESULT>(0x803E0103u)));
    const auto events = log.waitFor(1);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("failed", events[0].kind);
    EXPECT_EQ(static_cast<std::int32_t>(0x803E0103u), events[0].value);
    EXPECT_TRUE(toastsTagged(L"fail-me").empty());
}

TEST_F(ToastServiceTest, RemovedHandlerGetsNothingMore) {
    EventLog removed;
    EventLog kept;
    auto toast = show(L"tokens", L"g");
    const auto token = toast.Dismissed(removed.dismissedHandler());
    toast.Dismissed(kept.dismissedHandler());
    toast.Dismissed(token);

    ASSERT_EQ(S_OK, ToastTesting::dismissToast(only(L"tokens").id, Reason::UserCanceled));
    ASSERT_EQ(1u, kept.waitFor(1).size());
    // The kept handler ran, so the event has been raised: the removed one would have run by now too.
    EXPECT_TRUE(removed.entries().empty());
}

TEST_F(ToastServiceTest, ReleasedToastGetsNoEvent) {
    EventLog released;
    EventLog witness;
    {
        auto toast = show(L"released", L"g");
        toast.Dismissed(released.dismissedHandler());
    }
    auto other = show(L"witness", L"g");
    other.Dismissed(witness.dismissedHandler());
    ASSERT_EQ(S_OK, ToastTesting::dismissToast(only(L"released").id, Reason::UserCanceled));
    ASSERT_EQ(S_OK, ToastTesting::dismissToast(only(L"witness").id, Reason::UserCanceled));
    ASSERT_EQ(1u, witness.waitFor(1).size()); // events of one process come in order
    EXPECT_TRUE(released.entries().empty());
}

TEST_F(ToastServiceTest, ExpiredToastIsRemovedAndItsOwnerGetsTimedOut) {
    EventLog log;
    auto toast = makeToast();
    toast.Tag(L"expiring");
    // 25 s on the clock; the service's timers run kTimeScale times faster.
    toast.ExpirationTime(winrt::clock::now() + std::chrono::seconds(25));
    toast.Dismissed(log.dismissedHandler());
    auto lasting = makeToast();
    lasting.Tag(L"lasting");
    lasting.ExpirationTime(winrt::clock::now() + std::chrono::hours(24));
    notifier.Show(lasting);
    notifier.Show(toast);

    const auto events = log.waitFor(1);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(static_cast<std::int64_t>(Reason::TimedOut), events[0].value);
    EXPECT_TRUE(toastsTagged(L"expiring").empty());
    EXPECT_EQ(1u, toastsTagged(L"lasting").size());
}

TEST_F(ToastServiceTest, ToastExpiredBeforeItIsShownTimesOutAtOnce) {
    EventLog log;
    auto toast = makeToast();
    toast.Tag(L"late");
    toast.ExpirationTime(winrt::clock::now() - std::chrono::seconds(1));
    toast.Dismissed(log.dismissedHandler());
    notifier.Show(toast);
    const auto events = log.waitFor(1);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(static_cast<std::int64_t>(Reason::TimedOut), events[0].value);
}

TEST_F(ToastServiceTest, HandlerMayCallTheHistory) {
    // The event handler of the system removes the toast from inside the handler.
    std::mutex mutex;
    std::condition_variable done;
    bool removed = false;
    auto toast = show(L"reentrant", L"g");
    toast.Dismissed([&](const auto&, const auto&) {
        Notifications::ToastNotificationManager::History().Remove(L"reentrant", L"g", L"Vendor.Product");
        std::lock_guard lock(mutex);
        removed = true;
        done.notify_all();
    });
    ASSERT_EQ(S_OK, ToastTesting::dismissToast(only(L"reentrant").id, Reason::UserCanceled));
    std::unique_lock lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return removed; }));
}

// Tests that share a machine end its service between them: the toasts it kept go with it, and the next call
// starts a new service that serves this process, its events included.
TEST_F(ToastServiceTest, AnEndedServiceForgetsItsToastsAndTheNextCallStartsANewOne) {
    show(L"before-end", L"g");
    ASSERT_EQ(1u, toastsTagged(L"before-end").size());
    ToastTesting::endService();
    EXPECT_TRUE(ToastTesting::listToasts().empty());
    ToastTesting::endService();
    ToastTesting::endService(); // none runs: nothing to do

    EventLog log;
    auto toast = show(L"after-end", L"g");
    toast.Dismissed(log.dismissedHandler());
    ASSERT_EQ(S_OK, ToastTesting::dismissToast(only(L"after-end").id, Reason::UserCanceled));
    ASSERT_EQ(1u, log.waitFor(1).size());
}

// The notification service of another machine, answering one request with the frames it is given: a
// client's side of replies the real service never sends. It holds the service's lock, so the client starts
// no service of its own.
class OneAnswerService {
public:
    explicit OneAnswerService(const std::filesystem::path& root) {
        const std::filesystem::path folder = root / "run" / "notifications";
        std::filesystem::create_directories(folder);
        m_lock = open((folder / "service.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock < 0 || flock(m_lock, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot take the service's lock");
        m_socket.set(zmq::sockopt::linger, 0);
        m_socket.bind("ipc://" + (folder / "service.ipc").string());
    }
    OneAnswerService(const OneAnswerService&) = delete;
    OneAnswerService& operator=(const OneAnswerService&) = delete;
    ~OneAnswerService() {
        m_socket.close();
        close(m_lock);
    }

    // Waits for one request (at most 20 s) and answers it; the request's first frame, empty when none came.
    std::string answerOne(const wincompat::notifications::Frames& answer) {
        zmq::pollitem_t item{m_socket.handle(), 0, ZMQ_POLLIN, 0};
        if (zmq::poll(&item, 1, std::chrono::seconds(20)) == 0)
            return {};
        std::vector<zmq::message_t> request;
        (void)zmq::recv_multipart(m_socket, std::back_inserter(request));
        std::vector<zmq::const_buffer> parts;
        for (const std::string& frame : answer)
            parts.push_back(zmq::buffer(frame));
        zmq::send_multipart(m_socket, parts);
        return request.empty() ? std::string() : request[0].to_string();
    }

private:
    int m_lock = -1;
    zmq::context_t m_context{1};
    zmq::socket_t m_socket{m_context, zmq::socket_type::rep};
};

// What the service's list reply may hold and the client may not take: a damaged record, or an answer that
// is neither an answer nor an error, fails GetHistory with the error of bad data from a service
// (RPC_X_BAD_STUB_DATA), which reaches the caller as every failure of a call does. The notifier's look into
// the history counts on it: nothing but a Windows Runtime error leaves the projection.
TEST(ToastServiceClient, AReplyThatCannotBeReadFailsGetHistoryWithBadData) {
    using wincompat::notifications::Frames;
    wincompat::notifications::ToastRecord kept;
    kept.id = 3;
    kept.applicationId = L"Vendor.Product";
    kept.tag = L"kept";
    kept.xml = "<toast/>";
    Frames list{"ok"};
    wincompat::notifications::appendRecord(list, kept);
    const std::string record = list[1];
    const struct {
        const char* what;
        Frames reply;
        const char* printed; // the beginning of what the reading program prints
    } cases[] = {
        {"a whole record", list, "toasts 1 kept\n"},
        {"no record", {"ok"}, "toasts 0\n"},
        {"the service's error",
         {"error", "2147943568", "Element not found."},
         "error 0x80070490 Element not found.\n"},
        {"a record cut short", {"ok", record.substr(0, record.size() - 1)}, "error 0x800706F7 "},
        {"a whole record, then a frame that is none", {"ok", record, "3:abc"}, "error 0x800706F7 "},
        {"an error whose code is no number", {"error", "E_FAIL", "Failed."}, "error 0x800706F7 "},
        {"an answer of another kind", {"maybe", record}, "error 0x800706F7 "},
    };
    int machine = 0;
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply.what);
        // A machine of its own: this process's machine has its own service.
        const std::filesystem::path root =
            testMachineRoot() / ("scripted-service-" + std::to_string(machine++));
        OneAnswerService service(root);
        auto reader = std::async(std::launch::async, [&root] {
            return runProgram("/usr/bin/env", {"WINCOMPAT_ROOT=" + root.string(),
                                               std::string(TOVA_TEST_PROGRAM_DIR) + "/history_reader"});
        });
        EXPECT_EQ("list", service.answerOne(reply.reply));
        const ProgramResult read = reader.get();
        EXPECT_EQ(0, read.exitCode) << read.output;
        EXPECT_EQ(0u, read.output.rfind(reply.printed, 0)) << read.output;
    }
}

} // namespace
} // namespace tova::test
