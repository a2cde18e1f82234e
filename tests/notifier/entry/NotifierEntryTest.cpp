// The notifier's entry: its exit codes, and the front end's handling of what the display flow throws.
#include "toast/DisplayFakes.h"

#include "notifier/NotifierEntry.h"
#include "notifier/ShowNotification.h"

#include "module/status/ModuleException.h"

#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;
using tova::test::FakeHandlerFactory;
using tova::test::LogCapture;
using tova::test::MockAnalytics;
using tova::test::MockMessageBus;
using tova::test::MockShim;

// A request the display flow can read: a toast payload with tag and group plus a tracking session,
// and the crash tests expect exactly this text as the crash event's payload.
const std::wstring kRequest =
    LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":"<toast/>","target_product":"P","tag":"t",)"
    LR"("group":"g","suppressed":false},"tracking":{"Pyx.Session.ID":"S-1"}})";

// Runs the entry with fake steps that record themselves in steps, so each test checks both the
// exit code and how far the entry got before it stopped.
class NotifierEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taking the captured lines here drops whatever earlier tests logged, so each test sees
        // only its own lines.
        capture.take();
        // The fake secure-library step returns secure, so setting secure to false makes the entry
        // fail at its very first step.
        calls.secureDllLoading = [this] {
            steps.push_back(L"secure");
            return secure;
        };
        calls.initializeRuntime = [this] { steps.push_back(L"runtime"); };
        calls.displayToast = [this](const std::wstring& payload) { steps.push_back(L"display " + payload); };
    }

    // The strings in arguments own the text and argv holds pointers into them; it is taken by
    // value so data() yields the mutable wchar_t* the entry wants.
    int run(std::vector<std::wstring> arguments) {
        std::vector<wchar_t*> argv;
        for (std::wstring& argument : arguments)
            argv.push_back(argument.data());
        // A trailing null ends argv as in main's argv, while argc counts only the real arguments.
        argv.push_back(nullptr);
        return Dravik::runNotifier(static_cast<int>(arguments.size()), argv.data(), calls);
    }

    // LogCapture::install() runs when the fixture is constructed, so capture is set before SetUp
    // takes from it.
    LogCapture& capture = LogCapture::install();
    Dravik::NotifierEntryCalls calls;
    bool secure = true;
    std::vector<std::wstring> steps;
};

TEST_F(NotifierEntryTest, ShowsTheFirstArgumentAndExitsWithZero) {
    // Only the first argument after the program name is displayed and a third is ignored; steps
    // also fixes the order: secure loading, runtime, then display.
    EXPECT_EQ(run({L"TovaNotifications.exe", kRequest, L"ignored"}), 0);
    EXPECT_EQ(steps, (std::vector<std::wstring>{L"secure", L"runtime", L"display " + kRequest}));
}

TEST_F(NotifierEntryTest, WithoutSecureLibrarySearchNothingElseHappens) {
    secure = false;
    // Exit code 1 and no runtime or display step: the entry stops as soon as secure library search
    // fails.
    EXPECT_EQ(run({L"TovaNotifications.exe", kRequest}), 1);
    EXPECT_EQ(steps, (std::vector<std::wstring>{L"secure"}));
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"Failed to Initialize Secure DLL Loading."));
}

TEST_F(NotifierEntryTest, AMissingArgumentIsLoggedAndAnEmptyOneIsSilent) {
    // With no argument the failure is logged as an error.
    EXPECT_EQ(run({L"TovaNotifications.exe"}), 1);
    auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR,
                                     L"Proper arguments not passed on command line."));

    // An empty argument also exits with 1 but logs nothing.
    EXPECT_EQ(run({L"TovaNotifications.exe", L""}), 1);
    EXPECT_TRUE(capture.take().empty());
    // Each run reached only the secure step, so the argument check sits between secure loading and
    // runtime initialization.
    EXPECT_EQ(steps, (std::vector<std::wstring>{L"secure", L"secure"}));
}

// An event-handler factory that throws what the test chooses. The display flow calls it once the request
// is read, so the throw leaves the manager's display flow for the front end to handle.
class ThrowingFactory : public Ostrel::ToastEventHandlerFactory {
public:
    // Ignores every argument and calls toThrow; nullptr is returned only if toThrow returned
    // without throwing.
    std::shared_ptr<Ostrel::ToastEventHandler> create(const std::wstring&, Ostrel::ToastUserData,
                                                      std::shared_ptr<Ostrel::SettingsManagerClient>,
                                                      std::shared_ptr<Ostrel::AnalyticsWrapper>,
                                                      std::shared_ptr<Ostrel::MessageBus>) override {
        toThrow();
        return nullptr;
    }
    std::function<void()> toThrow;
};

// One thrown case: PrintTo makes gtest name the parameter by name, toThrow raises it and logLine
// is the error line expected.
struct Thrown {
    const char* name;
    std::function<void()> toThrow;
    const wchar_t* logLine;

    friend void PrintTo(const Thrown& thrown, std::ostream* out) { *out << thrown.name; }
};

class ShowNotificationThrowTest : public NotifierEntryTest, public ::testing::WithParamInterface<Thrown> {};

TEST_P(ShowNotificationThrowTest, LogsTheExceptionAndSendsTheCrashEvent) {
    // A strict mock: the crash event carrying the request must be reported exactly once, and any
    // other analytics call fails the test.
    auto analytics = std::make_shared<StrictMock<MockAnalytics>>();
    EXPECT_CALL(*analytics, reportTelemetry(std::wstring(L"AlertManager.TovaModule.Crashed"), kRequest, _))
        .WillOnce(Return(true));
    auto factory = std::make_shared<ThrowingFactory>();
    factory->toThrow = GetParam().toThrow;
    // A real ToastManager over mocks with the throwing factory, so the exception rises from inside
    // the manager's display flow.
    auto manager = std::make_shared<Ostrel::ToastManager>(
        std::make_shared<NiceMock<MockMessageBus>>(), analytics, factory,
        std::make_shared<NiceMock<MockShim>>(), std::make_shared<Ostrel::ProcessAPI>(),
        std::make_shared<Ostrel::WTSAPI>());
    Dravik::ShowNotification notification(manager);

    // displayToast must catch what the flow throws rather than let it escape.
    EXPECT_NO_THROW(notification.displayToast(kRequest));

    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR, GetParam().logLine));
}

// Three kinds of throw: bad_alloc, a ModuleException whose what text appears in the log line, and
// a non-exception value reached only by a catch-all.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, ShowNotificationThrowTest,
    ::testing::Values(
        Thrown{"BadAlloc", [] { throw std::bad_alloc(); },
               L"Failed to create m_toastManager. Caught bad_alloc - Failed to allocate resources."},
        Thrown{"ModuleException", [] { throw Ostrel::ModuleException("bus gone"); },
               L"Failed to create m_toastManager. Caught ModuleException - what: bus gone."},
        Thrown{"Other", [] { throw 42; }, L"Failed to create m_toastManager. Caught unexpected exception."}));

TEST_F(NotifierEntryTest, AFailedFlowIsLogged) {
    // A strict mock with no expectations: the failed flow may send no crash event.
    auto analytics = std::make_shared<StrictMock<MockAnalytics>>();
    auto manager = std::make_shared<Ostrel::ToastManager>(
        std::make_shared<NiceMock<MockMessageBus>>(), analytics,
        std::make_shared<FakeHandlerFactory>(nullptr, nullptr, nullptr),
        std::make_shared<NiceMock<MockShim>>(), std::make_shared<Ostrel::ProcessAPI>(),
        std::make_shared<Ostrel::WTSAPI>());
    Dravik::ShowNotification notification(manager);

    // Text that is not JSON makes the flow fail without a throw; only the generic error line is
    // expected.
    notification.displayToast(L"not json");

    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR, L"Failed to show toast."));
}

TEST_F(NotifierEntryTest, WithoutABusLibraryTheManagerIsNotMadeAndNoCrashEventIsSent) {
    // The fresh test machine has no bus library installed.
    Dravik::ShowNotification notification;
    EXPECT_NO_THROW(notification.displayToast(kRequest));
    // Only the prefix is matched, leaving the what text itself open.
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"Failed to create m_toastManager. Caught ModuleException - what: "));
}

} // namespace
