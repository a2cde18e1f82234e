// The module's initialisation: the Windows-version refusal and the five subscriptions.
#include "modulefakes/ModuleFakes.h"

#include <gtest/gtest.h>

namespace {

using tova::test::moduleLogged;

using InitializeTest = tova::test::ModuleFixture;

TEST_F(InitializeTest, RefusesWindowsBefore10AndAFailedProbe) {
    for (unsigned osId : {10u, 0u}) {
        util->osId = osId;
        EXPECT_EQ(initializeModule(), MODULE_STATUS_NOT_SUPPORTED) << osId;
        EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                 L"Win 10 or greater is required for TOVA. Module will not be loaded."));
        EXPECT_EQ(bus.subscriptionCount(), 0u);
    }
}

TEST_F(InitializeTest, AcceptsWindows10AndVersionsTheProbeDoesNotName) {
    for (unsigned osId : {11u, 12u}) {
        auto fresh = std::make_shared<Ostrel::TovaModuleImpl>(std::make_shared<tova::test::FakeUtil>(osId),
                                                              settings, analytics, toastManager);
        ASSERT_EQ(fresh->baseInitialize(
                      moduleName, L"", {},
                      std::make_shared<Ostrel::internal::ModuleManagerShim>(nullptr, nullptr), makeClient()),
                  MODULE_STATUS_SUCCESS);
        EXPECT_EQ(fresh->initialize(), MODULE_STATUS_SUCCESS) << osId;
        fresh->stop();
    }
}

TEST_F(InitializeTest, SubscribesTheFivePatternsAndLogs) {
    ASSERT_EQ(initializeModule(), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(
        moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module initialization complete."));
    EXPECT_EQ(bus.subscriptionCount(), 5u);
    EXPECT_EQ(module->toastManager(), toastManager);

    // Each pattern reaches its handler: the two queueing ones are seen in the queue's effect later; here the
    // handlers that answer at once show they were reached.
    EXPECT_EQ(send(L"tova.register.appusermodelid", L"not json"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(send(L"tova.activated", L"not json"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(send(L"AlertManager.Viewer.TOVA.Show.x", L"not json"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_DATA_ERROR);
    EXPECT_EQ(send(L"messaging.message.processed", L"r1"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(send(L"tova.removeToast", L"r2"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_SUCCESS);

    // Names that the patterns do not match in whole reach nothing.
    std::size_t delivered = bus.deliveries().size();
    send(L"AlertManager.Viewer.TOVA.Show", L"{}");
    send(L"tova.activated.more", L"{}");
    send(L"TOVA.ACTIVATED", L"{}");
    EXPECT_EQ(bus.deliveries().size(), delivered);

    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(toastManager->waitForCalls(2));
    EXPECT_EQ(toastManager->calls(), (std::vector<std::wstring>{L"launch r1", L"remove r2"}));
}

// A bus that answers subscriptions from a script and records the module's subscribe and unsubscribe calls.
class ScriptedBus : public tova::test::NullBus {
public:
    ModuleStatus subscribeFilterNoAlias(const std::wstring& pattern, Ostrel::MessageHandler) override {
        calls.push_back(L"subscribe " + pattern);
        ModuleStatus status = answers.empty() ? MODULE_STATUS_SUCCESS : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return status;
    }
    ModuleStatus unsubscribe(const std::wstring& alias) override {
        calls.push_back(L"unsubscribe " + alias);
        return MODULE_STATUS_SUCCESS;
    }

    std::vector<ModuleStatus> answers;
    std::vector<std::wstring> calls;
};

TEST_F(InitializeTest, SubscribesInOrderAndKeepsTheSubscriptionsMadeBeforeARefusalUntilStop) {
    auto scripted = std::make_shared<ScriptedBus>();
    scripted->answers = {MODULE_STATUS_SUCCESS, MODULE_STATUS_SUCCESS, MODULE_STATUS_NOT_FOUND};
    ASSERT_EQ(module->baseInitialize(moduleName, L"", {},
                                     std::make_shared<Ostrel::internal::ModuleManagerShim>(nullptr, nullptr),
                                     scripted),
              MODULE_STATUS_SUCCESS);

    EXPECT_EQ(module->initialize(), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_WARNING,
                             L"Unable to subscribe to tova.activated. Returning 2147483658."));
    EXPECT_EQ(scripted->calls, (std::vector<std::wstring>{L"subscribe messaging.message.processed",
                                                          L"subscribe tova.register.appusermodelid",
                                                          L"subscribe tova.activated"}));

    // stop unsubscribes every pattern of the handler map, in the map's order.
    scripted->calls.clear();
    module->stop();
    EXPECT_EQ(scripted->calls, (std::vector<std::wstring>{L"unsubscribe AlertManager.Viewer.TOVA.Show.+",
                                                          L"unsubscribe messaging.message.processed",
                                                          L"unsubscribe tova.activated",
                                                          L"unsubscribe tova.register.appusermodelid",
                                                          L"unsubscribe tova.removeToast"}));
}

TEST_F(InitializeTest, StopUnsubscribesFromTheBus) {
    ASSERT_EQ(initializeModule(), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    module->stop();
    EXPECT_EQ(bus.subscriptionCount(), 0u);
    send(L"messaging.message.processed", L"r");
    EXPECT_TRUE(toastManager->calls().empty());
}

} // namespace
