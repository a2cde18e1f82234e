// The toast wrapper against the machine's notification service: notifier, setting, XML, properties,
// expiration, handlers and showing; every Windows Runtime error becomes a logged false.
#include "toast_support.h"

#include "module/Common/ToastHistory.h"

#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tova::test {
namespace {

using ETWLogging::LOG_LEVEL_ERROR;

constexpr wchar_t kXml[] = L"<toast launch=\"{&quot;sessionid&quot;:&quot;s1&quot;}\"><visual/></toast>";

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        tova::machine::registerApplicationId(kApplicationId);
    }

    // A notifier of the registered application id.
    Dravik::Toast::ToastNotifier notifier() {
        Dravik::Toast::ToastNotifier made{nullptr};
        EXPECT_TRUE(toast->createToastNotifier(made, kApplicationId));
        return made;
    }

    LogCapture& capture = LogCapture::install();
    std::shared_ptr<Dravik::Toast> toast = std::make_shared<Dravik::Toast>();
};

TEST_F(ToastTest, NotifierOfARegisteredApplicationId) {
    Dravik::Toast::ToastNotifier made{nullptr};
    EXPECT_TRUE(toast->createToastNotifier(made, kApplicationId));
    EXPECT_TRUE(made);
    EXPECT_TRUE(toast->isNotificationEnabled(made));
}

TEST_F(ToastTest, UnregisteredApplicationIdIsALoggedFalse) {
    Dravik::Toast::ToastNotifier made{nullptr};
    EXPECT_FALSE(toast->createToastNotifier(made, L"Varnex.Unregistered"));
    EXPECT_FALSE(made);
    EXPECT_TRUE(LogCapture::contains(capture.take(), LOG_LEVEL_ERROR,
                                     L"Exception occurred executing wrt function: ErrorCode 2147943568l, "
                                     L"Description: Element not found."));
}

TEST_F(ToastTest, DisabledNotificationSettingIsFalse) {
    const auto made = notifier();
    HKEY key = nullptr;
    const std::wstring path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings\\" +
                              std::wstring(kApplicationId);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    DWORD disabled = 0;
    RegSetValueExW(key, L"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&disabled), sizeof disabled);
    EXPECT_FALSE(toast->isNotificationEnabled(made));
    // An empty notifier is a Windows Runtime error, not a crash.
    EXPECT_FALSE(toast->isNotificationEnabled(Dravik::Toast::ToastNotifier{nullptr}));
    // The other tests of the process show toasts of the same application id.
    RegDeleteValueW(key, L"Enabled");
    RegCloseKey(key);
}

TEST_F(ToastTest, EmptyXmlMakesNoNotification) {
    const auto made = notifier();
    const auto before = ToastTesting::listToasts().size();
    capture.take();
    EXPECT_FALSE(toast->loadXML(L""));
    EXPECT_TRUE(LogCapture::contains(capture.take(), LOG_LEVEL_ERROR,
                                     L"XML string is empty. Failed to create toast."));
    // Nothing to set or show: each is a logged Windows Runtime error.
    EXPECT_FALSE(toast->setTag(L"t"));
    EXPECT_FALSE(toast->show(made));
    EXPECT_EQ(before, ToastTesting::listToasts().size());
}

TEST_F(ToastTest, MalformedXmlLogsTheRuntimesErrorText) {
    EXPECT_FALSE(toast->loadXML(L"<toast><visual></toast>"));
    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, LOG_LEVEL_ERROR,
                                     L"Exception occurred executing wrt function: ErrorCode 3222070614l, "
                                     L"Description: The XML is not well-formed"));
}

TEST_F(ToastTest, LoadAgainReplacesTheNotification) {
    const auto made = notifier();
    ASSERT_TRUE(toast->loadXML(L"<toast launch=\"first\"/>"));
    ASSERT_TRUE(toast->loadXML(L"<toast launch=\"second\"/>"));
    ASSERT_TRUE(toast->setTag(L"again"));
    ASSERT_TRUE(toast->show(made));
    const auto shown = toastsTagged(L"again");
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(L"second", shown[0].launch);
}

TEST_F(ToastTest, ShownToastCarriesItsProperties) {
    const auto made = notifier();
    ASSERT_TRUE(toast->loadXML(kXml));
    EXPECT_TRUE(toast->setSuppressPopup(true));
    EXPECT_TRUE(toast->setGroup(L"pyx-group"));
    EXPECT_TRUE(toast->setTag(L"pyx-tag"));
    ASSERT_TRUE(toast->show(made));
    const auto shown = toastsTagged(L"pyx-tag");
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(kApplicationId, shown[0].applicationId);
    EXPECT_EQ(L"pyx-group", shown[0].group);
    EXPECT_TRUE(shown[0].suppressPopup);
    EXPECT_EQ(L"{\"sessionid\":\"s1\"}", shown[0].launch);
    EXPECT_FALSE(shown[0].expiration);
}

// The history gives a toast's document back as the platform writes it, not as the request wrote it: the
// shown toast is found by its own document (contentXml), never by the request's text.
TEST_F(ToastTest, TheShownToastIsFoundInTheHistoryByItsOwnDocument) {
    const std::wstring request =
        L"<?xml version='1.0' encoding='utf-8'?>\n<toast launch='{&quot;a&quot;:1}'>\n"
        L"  <visual><text>caf&#233; &amp; more</text></visual>\n</toast>\n";
    const auto made = notifier();
    EXPECT_EQ(L"", toast->contentXml()) << "no notification yet";
    ASSERT_TRUE(toast->loadXML(request));
    ASSERT_TRUE(toast->setGroup(L"history-group"));
    ASSERT_TRUE(toast->setTag(L"history-tag"));
    ASSERT_TRUE(toast->show(made));

    const std::wstring document = toast->contentXml();
    EXPECT_EQ(L"<?xml version=\"1.0\"?><toast launch=\"{&quot;a&quot;:1}\"><visual><text>caf\u00e9 &amp; "
              L"more</text>"
              L"</visual></toast>",
              document);
    EXPECT_EQ(std::optional<bool>(true),
              Dravik::isInHistory(kApplicationId, L"history-tag", L"history-group", document));
    EXPECT_EQ(std::optional<bool>(false),
              Dravik::isInHistory(kApplicationId, L"history-tag", L"history-group", request));
    EXPECT_EQ(std::optional<bool>(false),
              Dravik::isInHistory(kApplicationId, L"history-tag", L"other-group", document));
}

// The look reads the history through its reader: a history that cannot be read proves nothing. Whatever the
// read throws (a damaged reply of the notification service is a Windows Runtime error; a fault of the
// platform could be anything) is logged and the look answers "unknown", so the notifier keeps waiting.
TEST_F(ToastTest, AHistoryThatCannotBeReadIsUnknown) {
    winrt::Windows::Data::Xml::Dom::XmlDocument document;
    document.LoadXml(L"<toast launch=\"look\"/>");
    Notifications::ToastNotification kept(document);
    kept.Tag(L"look-tag");
    kept.Group(L"look-group");
    const std::wstring xml = kept.Content().GetXml();
    const auto keptOne = [&](const std::wstring& applicationId) {
        EXPECT_EQ(std::wstring(kApplicationId), applicationId);
        return std::vector<Notifications::ToastNotification>{kept};
    };
    EXPECT_EQ(std::optional<bool>(true),
              Dravik::isInHistory(kApplicationId, L"look-tag", L"look-group", xml, keptOne));
    EXPECT_EQ(std::optional<bool>(false),
              Dravik::isInHistory(kApplicationId, L"look-tag", L"other", xml, keptOne));

    const struct {
        const char* what;
        Dravik::HistoryReader read;
        const wchar_t* logged;
    } failures[] = {
        {"a damaged reply",
         [](const std::wstring&) -> std::vector<Notifications::ToastNotification> {
             throw winrt::hresult_error(static_cast<std::int32_t>(0x800706F7u),
                                        L"The stub received bad data.");
         },
         L"Exception occurred executing wrt function: ErrorCode 2147944183l, Description: The stub received "
         L"bad data."},
        {"a service that does not answer",
         [](const std::wstring&) -> std::vector<Notifications::ToastNotification> {
             throw winrt::hresult_error(static_cast<std::int32_t>(0x80070426u), L"No answer.");
         },
         L"ErrorCode 2147943462l, Description: No answer."},
        {"an exception that is no Windows Runtime error",
         [](const std::wstring&) -> std::vector<Notifications::ToastNotification> {
             throw std::invalid_argument("bad toast record");
         },
         L"Could not read the notification history: bad toast record"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        capture.take();
        std::optional<bool> found = true;
        EXPECT_NO_THROW(
            found = Dravik::isInHistory(kApplicationId, L"look-tag", L"look-group", xml, failure.read));
        EXPECT_EQ(std::nullopt, found);
        EXPECT_TRUE(LogCapture::contains(capture.take(), LOG_LEVEL_ERROR, failure.logged));
    }
}

TEST_F(ToastTest, EmptyTagOrGroupSetsNothing) {
    const auto made = notifier();
    ASSERT_TRUE(toast->loadXML(kXml));
    EXPECT_FALSE(toast->setGroup(L""));
    EXPECT_FALSE(toast->setTag(L""));
    EXPECT_TRUE(capture.take().empty()) << "an empty tag or group is no error of the runtime";
    ASSERT_TRUE(toast->show(made));
    const auto shown = toastsTagged(L"");
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(L"", shown[0].group);
}

TEST_F(ToastTest, ExpirationCountsFromTheCallNotFromShow) {
    const auto made = notifier();
    ASSERT_TRUE(toast->loadXML(kXml));
    ASSERT_TRUE(toast->setTag(L"expiring"));
    const auto before = winrt::clock::now();
    ASSERT_TRUE(toast->setExpirationTime(25));
    const auto after = winrt::clock::now();
    ASSERT_TRUE(toast->show(made));
    const auto shown = toastsTagged(L"expiring");
    ASSERT_EQ(1u, shown.size());
    ASSERT_TRUE(shown[0].expiration);
    const std::int64_t ticks = *shown[0].expiration;
    const std::int64_t seconds25 = 25LL * 10'000'000;
    EXPECT_GE(ticks, before.time_since_epoch().count() + seconds25);
    EXPECT_LE(ticks, after.time_since_epoch().count() + seconds25);
}

TEST_F(ToastTest, HandlersGetTheEventsOfTheShownToast) {
    EventLog log;
    const auto made = notifier();
    ASSERT_TRUE(toast->loadXML(kXml));
    ASSERT_TRUE(toast->setTag(L"events"));
    ASSERT_TRUE(toast->setToastDismissalHandler(log.dismissed()));
    ASSERT_TRUE(toast->setToastFailureHandler(log.failed()));
    ASSERT_TRUE(toast->show(made));
    ASSERT_EQ(S_OK, ToastTesting::dismissToast(toastsTagged(L"events").at(0).id,
                                               Notifications::ToastDismissalReason::UserCanceled));
    EXPECT_EQ(std::vector<std::wstring>{L"dismissed 0"}, log.waitFor(1));

    // A second toast object for a failure.
    auto second = std::make_shared<Dravik::Toast>();
    ASSERT_TRUE(second->loadXML(kXml));
    ASSERT_TRUE(second->setTag(L"events-2"));
    ASSERT_TRUE(second->setToastFailureHandler(log.failed()));
    ASSERT_TRUE(second->show(made));
    ASSERT_EQ(S_OK,
              ToastTesting::failToast(toastsTagged(L"events-2").at(0).id, static_cast<HRESULT>(0x80070490u)));
    EXPECT_EQ((std::vector<std::wstring>{L"dismissed 0", L"failed 2147943568"}), log.waitFor(2));
}

TEST_F(ToastTest, HandlerRegistrationWithoutANotificationIsALoggedFalse) {
    EventLog log;
    EXPECT_FALSE(toast->setToastDismissalHandler(log.dismissed()));
    EXPECT_FALSE(toast->setToastFailureHandler(log.failed()));
    EXPECT_TRUE(
        LogCapture::contains(capture.take(), LOG_LEVEL_ERROR, L"Exception occurred executing wrt function"));
}

TEST_F(ToastTest, DestroyedToastDeliversNoMoreEvents) {
    EventLog destroyed;
    EventLog witness;
    const auto made = notifier();
    ASSERT_TRUE(toast->loadXML(kXml));
    ASSERT_TRUE(toast->setTag(L"destroyed"));
    ASSERT_TRUE(toast->setToastDismissalHandler(destroyed.dismissed()));
    ASSERT_TRUE(toast->setToastFailureHandler(destroyed.failed()));
    ASSERT_TRUE(toast->show(made));
    // The handlers stay alive (the caller holds them); only the toast object goes.
    auto keptHandler = destroyed.dismissed();
    toast.reset();

    Dravik::Toast other;
    ASSERT_TRUE(other.loadXML(kXml));
    ASSERT_TRUE(other.setTag(L"witness"));
    ASSERT_TRUE(other.setToastDismissalHandler(witness.dismissed()));
    ASSERT_TRUE(other.show(made));

    ASSERT_EQ(S_OK, ToastTesting::dismissToast(toastsTagged(L"destroyed").at(0).id,
                                               Notifications::ToastDismissalReason::UserCanceled));
    ASSERT_EQ(S_OK, ToastTesting::dismissToast(toastsTagged(L"witness").at(0).id,
                                               Notifications::ToastDismissalReason::UserCanceled));
    // One process's events come in order: once the witness has its event, the other one was handled.
    ASSERT_EQ(1u, witness.waitFor(1).size());
    EXPECT_TRUE(destroyed.events().empty());
}

TEST(ExecuteWRTFunction, ResultsAndContainedErrors) {
    auto& capture = LogCapture::install();
    capture.take();
    EXPECT_TRUE(Dravik::executeWRTFunction([] {}));
    EXPECT_TRUE(Dravik::executeWRTFunction([] { return true; }));
    EXPECT_FALSE(Dravik::executeWRTFunction([] { return false; }));
    EXPECT_TRUE(capture.take().empty());

    EXPECT_FALSE(Dravik::executeWRTFunction([] { throw winrt::hresult_error(E_ACCESSDENIED, L"No way."); }));
    EXPECT_TRUE(LogCapture::contains(capture.take(), LOG_LEVEL_ERROR,
                                     L"Exception occurred executing wrt function: ErrorCode 2147942405l, "
                                     L"Description: No way."));
    EXPECT_FALSE(Dravik::executeWRTFunction([] { throw std::bad_alloc(); }));
    EXPECT_TRUE(LogCapture::contains(capture.take(), LOG_LEVEL_ERROR, L"Bad alloc exception"));
    EXPECT_THROW(Dravik::executeWRTFunction([] { throw std::runtime_error("other"); }), std::runtime_error);
}

} // namespace
} // namespace tova::test
