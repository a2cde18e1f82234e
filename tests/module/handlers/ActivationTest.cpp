// The activation of a toast: the stored request looked up, the click sent as telemetry, the stored request
// removed and the request's follow-up message published under the module's name.
#include "modulefakes/ModuleFakes.h"

#include "messaging/json/JSONParser.h"

#include <gtest/gtest.h>

namespace {

using tova::test::moduleLogged;
using tova::test::Published;

const std::wstring kStored =
    LR"({"viewer_type":"windows-action-center","viewer_payload":{"group":"Varnex.Scan",)"
    LR"("tag":"t1"},"tracking":{"Pyx.Session.ID":"s-1","Cohort.Id":4}})";
const std::wstring kActivation =
    LR"({"sessionid":"s-1","action":"open","arguments":"clientid=c9&clicksrc=button&cohortid=4&segmentid=12&)"
    LR"(messageid=m-77"})";

class ActivationTest : public tova::test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_EQ(initializeModule(), MODULE_STATUS_SUCCESS);
        settings->values = {{L"session.s-1", kStored},
                            {L"TOVA/s-1/Hit.Label.3", L"true"},
                            {L"TOVA/s-1/Hit.Label.4", L"false"}};
        capture.take();
    }
    ModuleStatus activate(const std::wstring& data) {
        return module->tovaActivated(Ostrel::Message::create(L"tova.activated", L"", data));
    }
    Ostrel::AnalyticsWrapper::Dimensions onlyEventDimensions() {
        auto events = analytics->taken();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? Ostrel::AnalyticsWrapper::Dimensions{} : events[0].dimensions;
    }
    std::vector<tova::test::LogRecord> warnings() {
        std::vector<tova::test::LogRecord> found;
        for (auto& line : capture.take())
            if (line.level == ETWLogging::LOG_LEVEL_WARNING)
                found.push_back(line);
        return found;
    }
};

TEST_F(ActivationTest, ReportsTheClickAndPublishesTheGroupsActionMessage) {
    EXPECT_EQ(send(L"tova.activated", kActivation), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_SUCCESS);

    // The four settings requests, in order, each with 5000 ms.
    EXPECT_EQ(settings->takeCalls(),
              (std::vector<std::wstring>{L"get session.s-1", L"getBool TOVA/s-1/Hit.Label.3",
                                         L"getBool TOVA/s-1/Hit.Label.4", L"remove session.s-1"}));
    EXPECT_EQ(settings->timeouts, (std::set<std::uint64_t>{5000}));
    EXPECT_EQ(settings->values.count(L"session.s-1"), 0u);

    auto events = analytics->taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, L"pyx_tova_requesting_product_action");
    EXPECT_EQ(events[0].data, kStored);
    EXPECT_EQ(events[0].dimensions, (Ostrel::AnalyticsWrapper::Dimensions{
                                        {L"Event.Action", L"Requesting Product Action"},
                                        {L"Event.Category", L"Messaging"},
                                        {L"Hit.Label.1", L"4"},
                                        {L"Hit.Label.2", L"12"},
                                        {L"Hit.Label.3", L"1"},
                                        {L"Hit.Label.4", L"0"},
                                        {L"Hit.Label.5", L"c9"},
                                        {L"Hit.Feature", L"TOVA"},
                                        {L"Hit.Session.Id", L"s-1"},
                                        {L"GUID", L"m-77"},
                                        {L"Hit.Source", L"button"},
                                        {L"ToastAction", L"Varnex.Scan.action"},
                                        {L"Hit.Trigger", L"1002"},
                                        {L"TOVA.CLSID", L"1091E03B-4449-452B-888F-3320936C3B30"},
                                    }));

    // The stored request with the activation appended as "actiondata", from the module's name.
    Ostrel::JSONParser expected;
    ASSERT_TRUE(expected.parse(kStored));
    Ostrel::JSONParser activation;
    ASSERT_TRUE(activation.parse(kActivation));
    expected.addObject(L"actiondata", activation);
    EXPECT_EQ(published(),
              (std::vector<Published>{{L"Varnex.Scan.action", moduleName, expected.toString()}}));

    auto lines = capture.take();
    EXPECT_TRUE(moduleLogged(lines, ETWLogging::LOG_LEVEL_NORMAL, L"User took action: open"));
    EXPECT_TRUE(moduleLogged(lines, ETWLogging::LOG_LEVEL_NORMAL,
                             L"TovaModuleImpl::tovaActivated Exiting tovaActivated for TOVA_MODULE"));
}

TEST_F(ActivationTest, WithoutArgumentsEveryParameterIsWarnedAboutAndKeepsItsDefault) {
    EXPECT_EQ(activate(LR"({"sessionid":"s-1"})"), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(moduleLogged(capture.records(), ETWLogging::LOG_LEVEL_NORMAL, L"User took action: "));

    auto dimensions = onlyEventDimensions();
    EXPECT_EQ(dimensions[L"Hit.Label.5"], L"NA");
    EXPECT_EQ(dimensions[L"Hit.Source"], L"NA");
    EXPECT_EQ(dimensions[L"Hit.Label.1"], L"0");
    EXPECT_EQ(dimensions[L"Hit.Label.2"], L"0");
    EXPECT_EQ(dimensions[L"GUID"], L"NA");
    std::vector<std::wstring> texts;
    for (const auto& line : warnings())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Unable to find the value of the param clientid",
                                                L"Unable to find the value of the param clicksrc",
                                                L"Unable to find the value of the param cohortid",
                                                L"Unable to find the value of the param segmentid",
                                                L"Unable to find the value of the param messageid"}));
    ASSERT_EQ(published().size(), 1u);
}

TEST_F(ActivationTest, AParameterMissingFromTheArgumentsKeepsItsDefaultSilently) {
    EXPECT_EQ(activate(LR"({"sessionid":"s-1","arguments":"clientid=c1&segmentid=3"})"),
              MODULE_STATUS_SUCCESS);
    auto dimensions = onlyEventDimensions();
    EXPECT_EQ(dimensions[L"Hit.Label.5"], L"c1");
    EXPECT_EQ(dimensions[L"Hit.Label.1"], L"0");
    EXPECT_EQ(dimensions[L"Hit.Label.2"], L"3");
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ActivationTest, FlagsThatCannotBeReadAreReportedAsZeroAndItStillPublishes) {
    settings->failing = {L"TOVA/s-1/Hit.Label.3", L"TOVA/s-1/Hit.Label.4"};
    settings->values[L"TOVA/s-1/Hit.Label.4"] = L"true";
    EXPECT_EQ(activate(kActivation), MODULE_STATUS_SUCCESS);

    auto dimensions = onlyEventDimensions();
    EXPECT_EQ(dimensions[L"Hit.Label.3"], L"0");
    EXPECT_EQ(dimensions[L"Hit.Label.4"], L"0");
    std::vector<std::wstring> texts;
    for (const auto& line : warnings())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Could not retrieve suppressed value from settings.",
                                                L"Could not retrieve action center value from settings."}));
    EXPECT_EQ(published().size(), 1u);
}

TEST_F(ActivationTest, ActivationsItCannotMatchEndBeforeTelemetry) {
    struct Case {
        std::wstring data;
        std::wstring stored; // empty: none stored
        std::wstring line;
    };
    const Case cases[] = {
        {L"not json", kStored, L"TovaModuleImpl::tovaActivated: unable to parse message data. Returning"},
        {LR"({"action":"open"})", kStored,
         L"TovaModuleImpl::tovaActivated: unable to parse sessionid from message data. Returning"},
        {LR"({"sessionid":"s-1"})", L"",
         L"TovaModuleImpl::tovaActivated: unable to get payload saved in settingsManager for sessionid s-1. "
         L"Returning"},
        {LR"({"sessionid":"s-1"})", L"{broken",
         L"TovaModuleImpl::tovaActivated: unable to parse payload for session id s-1. Returning"},
        {LR"({"sessionid":"s-1"})", LR"({"viewer_payload":{"tag":"t"}})",
         L"TovaModuleImpl::tovaActivated: unable to parse group from payload for session id s-1. Returning"},
    };
    for (const auto& c : cases) {
        settings->values.erase(L"session.s-1");
        if (!c.stored.empty())
            settings->values[L"session.s-1"] = c.stored;
        EXPECT_EQ(activate(c.data), MODULE_STATUS_INVALID_PARAMETER) << testing::PrintToString(c.data);
        EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR, c.line))
            << testing::PrintToString(c.line);
        for (const auto& call : settings->takeCalls())
            EXPECT_FALSE(call.starts_with(L"remove"));
    }
    EXPECT_TRUE(analytics->taken().empty());
    EXPECT_TRUE(published().empty());
}

TEST_F(ActivationTest, WhenTheStoredRequestCannotBeRemovedNothingIsPublished) {
    // The read passes, the removal fails.
    struct RemovalFails : tova::test::FakeSettings {
        bool removeProperty(const std::wstring&, const std::uint64_t&) override { return false; }
    };
    auto failing = std::make_shared<RemovalFails>();
    failing->values = settings->values;
    auto other = std::make_shared<Ostrel::TovaModuleImpl>(util, failing, analytics, toastManager);
    ASSERT_EQ(other->baseInitialize(moduleName, L"", {},
                                    std::make_shared<Ostrel::internal::ModuleManagerShim>(nullptr, nullptr),
                                    moduleBus),
              MODULE_STATUS_SUCCESS);

    EXPECT_EQ(other->tovaActivated(Ostrel::Message::create(L"tova.activated", L"", kActivation)),
              MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(
        moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                     L"TovaModuleImpl::tovaActivated unable to remove property s-1 from settings manager"));
    EXPECT_EQ(analytics->taken().size(), 1u); // the telemetry was sent before
    EXPECT_TRUE(published().empty());
}

TEST_F(ActivationTest, ATelemetryFailureDoesNotStopThePublish) {
    analytics->throws = true;
    EXPECT_EQ(activate(kActivation), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(published().size(), 1u);
}

// The click did not reach the product: the stored request goes back, and a second click then works. A
// double click (the second activation while the first holds the request) still publishes once: the
// second finds no request.
TEST_F(ActivationTest, AFailedPublishPutsTheStoredRequestBackAndASecondClickThenWorks) {
    bus.failNextPublish(MODULE_STATUS_NO_SUBSCRIBERS);
    EXPECT_EQ(activate(kActivation), MODULE_STATUS_NO_SUBSCRIBERS);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                             L"TovaModuleImpl::tovaActivated: Failed to publish. ErrorCode 2147483662 "));
    EXPECT_EQ(settings->values[L"session.s-1"], kStored);
    ASSERT_EQ(published().size(), 1u); // the attempt that failed

    EXPECT_EQ(activate(kActivation), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(published().size(), 2u);
    EXPECT_EQ(published()[1], published()[0]); // the same message, now delivered
    EXPECT_EQ(settings->values.count(L"session.s-1"), 0u);

    // Clicked again: nothing stored any more, nothing published.
    EXPECT_EQ(activate(kActivation), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(published().size(), 2u);
}

TEST_F(ActivationTest, ARequestThatCannotBePutBackIsLogged) {
    struct PutBackFails : tova::test::FakeSettings {
        bool setProperty(const std::wstring&, const std::wstring&, const std::uint64_t&) override {
            return false;
        }
    };
    auto failing = std::make_shared<PutBackFails>();
    failing->values = settings->values;
    auto other = std::make_shared<Ostrel::TovaModuleImpl>(util, failing, analytics, toastManager);
    ASSERT_EQ(other->baseInitialize(moduleName, L"", {},
                                    std::make_shared<Ostrel::internal::ModuleManagerShim>(nullptr, nullptr),
                                    moduleBus),
              MODULE_STATUS_SUCCESS);
    bus.failNextPublish(MODULE_STATUS_NO_SUBSCRIBERS);
    EXPECT_EQ(other->tovaActivated(Ostrel::Message::create(L"tova.activated", L"", kActivation)),
              MODULE_STATUS_NO_SUBSCRIBERS);
    EXPECT_TRUE(
        moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                     L"TovaModuleImpl::tovaActivated: unable to put back the payload of sessionid s-1"));
}

TEST_F(ActivationTest, WithoutAMessageNothingHappens) {
    EXPECT_EQ(module->tovaActivated(nullptr), MODULE_STATUS_DATA_ERROR);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR, L"message is NULL. Returning..."));
    EXPECT_TRUE(settings->takeCalls().empty());
}

} // namespace
