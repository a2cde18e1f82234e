// The projection on its own: notifiers of registered application ids, the notification setting, XML
// documents, toast properties, boxing and event registrations.
#include "notifications_support.h"

#include "wincompat/winrt/Windows.Foundation.h"

#include <gtest/gtest.h>

namespace tova::test {
namespace {

using winrt::hresult_error;
namespace Foundation = winrt::Windows::Foundation;

HRESULT errorOf(auto&& call) {
    try {
        call();
    } catch (const hresult_error& error) {
        return error.code();
    }
    return S_OK;
}

TEST(ToastNotifierCreation, RegisteredApplicationIdGetsANotifier) {
    registerApplicationId(L"Vendor.Product");
    const auto notifier = Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Product");
    EXPECT_TRUE(notifier);
}

TEST(ToastNotifierCreation, UnregisteredOrIncompleteApplicationIdIsRefused) {
    registerApplicationId(L"Vendor.NoActivator", L"");
    try {
        Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Unknown");
        FAIL() << "an unregistered application id got a notifier";
    } catch (const hresult_error& error) {
        EXPECT_EQ(static_cast<HRESULT>(0x80070490u), error.code());
        EXPECT_FALSE(error.message().empty());
    }
    EXPECT_EQ(static_cast<HRESULT>(0x80070490u), errorOf([] {
                  Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.NoActivator");
              }));
    EXPECT_EQ(E_INVALIDARG,
              errorOf([] { Notifications::ToastNotificationManager::CreateToastNotifier(L""); }));
}

TEST(ToastNotifierSetting, EnabledUnlessTheRegistryDisablesIt) {
    registerApplicationId(L"Vendor.Product");
    registerApplicationId(L"Vendor.Other");
    const auto notifier = Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Product");
    const auto other = Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Other");
    EXPECT_EQ(Notifications::NotificationSetting::Enabled, notifier.Setting());

    // The other tests show toasts of enabled applications.
    const UserKeyRemoval applicationSetting(
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings\\Vendor.Product");
    const UserKeyRemoval userSetting(L"Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications");
    setUserDword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings\\Vendor.Product",
                 L"Enabled", 0);
    EXPECT_EQ(Notifications::NotificationSetting::DisabledForApplication, notifier.Setting());
    EXPECT_EQ(Notifications::NotificationSetting::Enabled, other.Setting());

    setUserDword(L"Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications", L"ToastEnabled", 0);
    EXPECT_EQ(Notifications::NotificationSetting::DisabledForUser, other.Setting());
}

// GetXml writes the document that was read, as a DOM serializer does, not the text it was given: the
// declaration without its encoding, attributes in double quotes, references resolved and escaped again
// where needed, whitespace-only text between elements dropped, line ends as one LF, empty elements short.
TEST(XmlDocumentLoad, GetXmlWritesTheDocumentNotTheText) {
    struct Case {
        const wchar_t* loaded;
        const wchar_t* written;
    };
    for (const Case& c : {
             Case{L"<toast/>", L"<toast/>"},
             Case{L"<?xml version='1.0' encoding='utf-8'?>\r\n<toast launch='a&amp;b'  x = "
                  L"\"1\"><visual/></toast>",
                  L"<?xml version=\"1.0\"?><toast launch=\"a&amp;b\" x=\"1\"><visual/></toast>"},
             Case{L"<?xml version=\"1.0\" standalone=\"yes\"?><toast/>",
                  L"<?xml version=\"1.0\" standalone=\"yes\"?><toast/>"},
             Case{L"<!-- note --><toast><text>x &lt; y</text></toast>",
                  L"<!-- note --><toast><text>x &lt; y</text></toast>"},
             Case{L"<toast><text>&#233;t&#xE9; &gt; &apos;q&apos; &quot;&#x1F600;</text></toast>",
                  L"<toast><text>\u00e9t\u00e9 &gt; 'q' \"\U0001F600</text></toast>"},
             Case{L"<toast>\n  <visual>\n    <text> two  words </text>\n  </visual>\n</toast>\n",
                  L"<toast><visual><text> two  words </text></visual></toast>"},
             Case{L"<toast a='say \"hi\" > x' b=\"x\ty\r\nz\" c=\"&#10;&#9;&#13;\"></toast>",
                  L"<toast a=\"say &quot;hi&quot; > x\" b=\"x y z\" c=\"&#xA;&#x9;&#xD;\"/>"},
             Case{L"<t>a\r\nb\rc&#13;</t>", L"<t>a\nb\nc&#xD;</t>"},
             Case{L"<toast launch=\"\u0422\u0435\u0441\u0442\"><text>\u043c\u0438\u0440 \u0426 "
                  L"\u4e16</text></toast>",
                  L"<toast launch=\"\u0422\u0435\u0441\u0442\"><text>\u043c\u0438\u0440 \u0426 "
                  L"\u4e16</text></toast>"},
             Case{L"<toast><![CDATA[a<b&c]]><?pi data?></toast>",
                  L"<toast><![CDATA[a<b&c]]><?pi data?></toast>"},
         }) {
        Dom::XmlDocument document;
        EXPECT_NO_THROW(document.LoadXml(c.loaded)) << testing::PrintToString(std::wstring(c.loaded));
        EXPECT_EQ(c.written, document.GetXml());
        // Written once, the document reads back to itself.
        Dom::XmlDocument again;
        again.LoadXml(document.GetXml());
        EXPECT_EQ(document.GetXml(), again.GetXml());
    }
}

TEST(XmlDocumentLoad, RejectsTextThatIsNotWellFormedXml) {
    for (const wchar_t* xml :
         {L"", L"plain text", L"<toast>", L"<toast></visual>", L"<a/><b/>", L"<toast launch=\"x></toast>",
          L"<t>&nbsp;</t>", L"<t>a & b</t>", L"<t a=\"&#0;\"/>", L"<t>&#xD800;</t>", L"<t a=\"<\"/>",
          L"<t>&#x110000;</t>"}) {
        Dom::XmlDocument document;
        document.LoadXml(L"<kept/>");
        try {
            document.LoadXml(xml);
            ADD_FAILURE() << "accepted: " << std::string(xml, xml + wcslen(xml));
        } catch (const hresult_error& error) {
            EXPECT_EQ(static_cast<HRESULT>(0xC00CE556u), error.code());
            EXPECT_NE(std::wstring::npos, error.message().find(L"not well-formed")) << error.message().size();
        }
        EXPECT_EQ(L"<kept/>", document.GetXml()) << "a refused text replaced the document";
    }
}

TEST(ToastNotificationProperties, KeepWhatWasSet) {
    const auto toast = makeToast();
    EXPECT_EQ(L"", toast.Tag());
    EXPECT_FALSE(toast.ExpirationTime());
    toast.Tag(L"tag-1");
    toast.Group(L"group-1");
    toast.SuppressPopup(true);
    const Foundation::DateTime when = winrt::clock::now() + std::chrono::seconds(25);
    toast.ExpirationTime(
        Foundation::PropertyValue::CreateDateTime(when).as<Foundation::IReference<Foundation::DateTime>>());
    EXPECT_EQ(L"tag-1", toast.Tag());
    EXPECT_EQ(L"group-1", toast.Group());
    EXPECT_TRUE(toast.SuppressPopup());
    EXPECT_EQ(when, toast.ExpirationTime().Value());
    EXPECT_EQ(E_INVALIDARG, errorOf([&] { toast.Tag(std::wstring(65, L'x')); }));
}

TEST(ToastNotificationProperties, EmptyObjectsThrowInsteadOfCrashing) {
    Notifications::ToastNotification empty{nullptr};
    EXPECT_EQ(E_POINTER, errorOf([&] { empty.Tag(L"x"); }));
    Notifications::ToastNotifier noNotifier{nullptr};
    EXPECT_EQ(E_POINTER, errorOf([&] { noNotifier.Show(makeToast()); }));
    EXPECT_EQ(E_POINTER, errorOf([] { Notifications::ToastDismissedEventArgs(nullptr).Reason(); }));
    EXPECT_EQ(
        E_NOINTERFACE, errorOf([] {
            Foundation::PropertyValue::CreateDateTime(winrt::clock::now()).as<Foundation::IReference<bool>>();
        }));
}

TEST(ClockScale, IsHundredNanosecondsSince1601) {
    FILETIME time{0x89ABCDEFu, 0x01234567u};
    const auto point = winrt::clock::from_file_time(time);
    EXPECT_EQ(0x0123456789ABCDEFll, point.time_since_epoch().count());
    const FILETIME back = winrt::clock::to_file_time(point);
    EXPECT_EQ(time.dwLowDateTime, back.dwLowDateTime);
    EXPECT_EQ(time.dwHighDateTime, back.dwHighDateTime);
    // 2020-01-01 is 132223104000000000 ticks after 1601-01-01.
    EXPECT_GT(winrt::clock::now().time_since_epoch().count(), 132223104000000000ll);
}

TEST(ToastNotificationEvents, TokensAreDistinctAndNeverZero) {
    const auto toast = makeToast();
    EventLog log;
    const auto first = toast.Dismissed(log.dismissedHandler());
    const auto second = toast.Failed(log.failedHandler());
    EXPECT_NE(0, first.value);
    EXPECT_NE(0, second.value);
    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(E_INVALIDARG,
              errorOf([&] { toast.Dismissed(Notifications::ToastNotification::DismissedHandler{}); }));
    toast.Dismissed(first);
    toast.Dismissed(winrt::event_token{12345}); // unknown: ignored
}

} // namespace
} // namespace tova::test
