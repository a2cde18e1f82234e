// End to end: the waiting notifier recognises its toast in the notification history although the history
// gives the toast's document back as the platform writes it, not as the request wrote it. The notifier's
// looks are followed in its log (an ETW session of the test).
#include "RoadMachine.h"

#include "wincompat/testing_etw.h"

#include <gtest/gtest.h>

namespace {

using namespace tova::test;
namespace notifications = wincompat::testing::notifications;

// The provider of every program's log.
const GUID kLogProvider = {0xE16CA450, 0x55CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
const wchar_t* const kSession = L"History looks";

// A request whose XML the platform writes otherwise: an XML declaration with an encoding, single-quoted
// attributes, character references and whitespace between the elements.
std::wstring declaredRequest() {
    return LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":")"
           LR"(<?xml version='1.0' encoding='utf-8'?>\n<toast launch='{&quot;sessionid&quot;:&quot;S-H&quot;}'>\n)"
           LR"(  <visual>\n    <binding template='ToastGeneric'><text>caf&#233; &#x26; &#60;more&#62;</text></binding>\n)"
           LR"(  </visual>\n</toast>\n",)"
           LR"("target_product":"P","tag":"tag-H","group":")" +
           kProductGroup +
           LR"(","suppressed":false,"id":"S-H","instanceId":"I","expiration_in_seconds":-1},)"
           LR"("tracking":{"Pyx.Session.ID":"S-H"}})";
}

class HistoryLookRoad : public RoadMachine {
protected:
    void SetUp() override {
        // Real time (the toast lives 300 s); the history is looked at every 50 ms.
        setUpRoad("1", 50);
        listen({L"AlertManager.Alert.S-H.Dismissed.I"});
        std::filesystem::remove(wincompat::testing::traceFilePath(kSession));
        // A program's log starts its provider with its first line that passes the threshold: the machine's
        // threshold lets every level pass, so the notifier's first line starts it, and the session takes
        // every line.
        setLogSeverity(1);
        ASSERT_EQ(wincompat::testing::enableTraceProvider(kSession, kLogProvider, 1, 0).error, 0u);
    }
    void TearDown() override {
        (void)wincompat::testing::disableTraceProvider(kSession, kLogProvider);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProviderKey);
        RoadMachine::TearDown();
    }

    static constexpr const wchar_t* kProviderKey = L"SOFTWARE\\Varnex\\Logging\\Provider";
    static void setLogSeverity(DWORD severity) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProviderKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, L"Severity", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&severity),
                                 sizeof severity),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // How many lines of process pid hold text.
    static std::size_t linesOf(DWORD pid, const std::string& text) {
        std::vector<wincompat::testing::TraceFileEvent> events;
        (void)wincompat::testing::readTraceFile(wincompat::testing::traceFilePath(kSession), events);
        std::size_t count = 0;
        for (const auto& event : events) {
            if (event.header.ProcessId != pid || event.fields.size() < 2)
                continue;
            const std::string message(event.fields[1].data.begin(), event.fields[1].data.end());
            if (message.find(text) != std::string::npos)
                ++count;
        }
        return count;
    }
    // Waits (at most a minute) until process pid logged count lines holding text.
    static bool waitForLines(DWORD pid, const std::string& text, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (linesOf(pid, text) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

TEST_F(HistoryLookRoad, ARewrittenDocumentIsStillFoundAndAReplacementStillEndsTheWait) {
    const std::size_t index = startRoadNotifier(declaredRequest());
    const DWORD pid = notifiers[index].dwProcessId;
    const auto toast = toastTagged(L"tag-H");
    ASSERT_NE(toast.id, 0u);
    // The service keeps the document as the platform wrote it, not the request's text.
    EXPECT_EQ(toast.xml.rfind(L"<?xml version=\"1.0\"?><toast launch=\"", 0), 0u) << toast.xml.size();
    EXPECT_NE(toast.xml.find(L"<text>caf\u00e9 &amp; &lt;more&gt;</text>"), std::wstring::npos);

    // Three looks found the toast (two looks without it would have ended the wait): the notifier waits.
    ASSERT_TRUE(waitForLines(pid, "session S-H in the notification history: there.", 3));
    EXPECT_EQ(linesOf(pid, "session S-H in the notification history: gone."), 0u);
    EXPECT_EQ(WaitForSingleObject(notifiers[index].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(countOf(L"AlertManager.Alert.S-H.Dismissed.I"), 0u);

    // A toast with the same tag and group replaces it without an event: the looks end the wait.
    showReplacement(L"tag-H");

    EXPECT_EQ(exitCodeOf(index), 0u);
    EXPECT_TRUE(received.waitFor(L"AlertManager.Alert.S-H.Dismissed.I"));
    EXPECT_GE(linesOf(pid, "session S-H in the notification history: gone."), 2u);
}

} // namespace
