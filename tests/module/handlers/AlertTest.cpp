// An alert to show: filtered by viewer type, its toast queued, and the alert manager answered.
#include "modulefakes/ModuleFakes.h"

#include "messaging/message/Reply.h"

#include <gtest/gtest.h>

namespace {

using tova::test::moduleLogged;
using tova::test::Published;

std::wstring alertText(const std::wstring& content) {
    return LR"({"id":"A-1","instanceId":"I-9","priority":"P2","product":"Scanner","source":"client",)"
           LR"("forcePreferredViewer":false,"context":{},"content":)" +
           content + L"}";
}
// The toast request inside the alert, as a JSON string.
const std::wstring kContent = LR"({\"viewer_type\":\"windows-action-center\",\"viewer_payload\":{}})";
const std::wstring kRequest = LR"({"viewer_type":"windows-action-center","viewer_payload":{}})";

class AlertTest : public tova::test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_EQ(initializeModule(), MODULE_STATUS_SUCCESS);
        capture.take();
    }
    ModuleStatus alert(const std::wstring& data) {
        return module->showAlertMessageHandler(
            Ostrel::Message::create(L"AlertManager.Viewer.TOVA.Show.1", L"", data));
    }
    Published reply(const std::wstring& name) const {
        return {name, Ostrel::Message::defaultPublisher(), L""};
    }
};

TEST_F(AlertTest, AnAlertForTheActionCenterIsQueuedAndAnsweredAsShown) {
    EXPECT_EQ(send(L"AlertManager.Viewer.TOVA.Show.Now", alertText(L"\"" + kContent + L"\"")),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(published(), (std::vector<Published>{reply(L"AlertManager.Alert.A-1.Shown.I-9")}));

    // The queued toast request is the alert's content, under the alert message's name.
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(toastManager->waitForCalls(1));
    EXPECT_EQ(toastManager->calls(), (std::vector<std::wstring>{L"launch " + kRequest}));
}

TEST_F(AlertTest, TheQueuedMessageCarriesTheAlertsNameAndTheModulesPublisher) {
    std::shared_ptr<Ostrel::Message> queued;
    toastManager->onLaunch = [&](std::shared_ptr<Ostrel::Message> message) { queued = message; };
    ASSERT_EQ(alert(alertText(L"\"" + kContent + L"\"")), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(toastManager->waitForCalls(1));
    module->stop();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->getName(), L"AlertManager.Viewer.TOVA.Show.1");
    EXPECT_EQ(queued->getPublisher(), L"TovaModuleImpl");
    EXPECT_EQ(queued->getData(), kRequest);
}

TEST_F(AlertTest, AnAlertThatAsksForAReplyGetsItAddressedBack) {
    std::shared_ptr<Ostrel::Reply> answer;
    ASSERT_EQ(product->request(Ostrel::Message::create(L"AlertManager.Viewer.TOVA.Show.Now", L"AlertManager",
                                                       alertText(L"\"" + kContent + L"\"")),
                               answer, 5000),
              MODULE_STATUS_SUCCESS);
    ASSERT_NE(answer, nullptr);
    answer->wait();
    ASSERT_EQ(answer->getStatus(), Ostrel::REPLY_STATUS_SUCCESS);
    ASSERT_NE(answer->getMessage(), nullptr);
    EXPECT_EQ(answer->getMessage()->getName(), L"AlertManager.Alert.A-1.Shown.I-9");
}

TEST_F(AlertTest, WithoutAToastManagerTheAlertIsAnsweredAsFailed) {
    Ostrel::TovaModuleImpl bare(util, settings, analytics, nullptr);
    ASSERT_EQ(bare.baseInitialize(moduleName, L"", {},
                                  std::make_shared<Ostrel::internal::ModuleManagerShim>(nullptr, nullptr),
                                  moduleBus),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(bare.showAlertMessageHandler(Ostrel::Message::create(L"AlertManager.Viewer.TOVA.Show.1", L"",
                                                                   alertText(L"\"" + kContent + L"\""))),
              MODULE_STATUS_SUCCESS);
    EXPECT_EQ(published(), (std::vector<Published>{reply(L"AlertManager.Viewer.TOVA.Failed.I-9")}));
}

TEST_F(AlertTest, AlertsThatAreNotForThisViewerAreIgnoredWithoutAReply) {
    struct Case {
        std::wstring data;
        std::wstring line;
    };
    const Case cases[] = {
        {L"not json", L"Failed to parse payload for message: AlertManager.Viewer.TOVA.Show.1"},
        {LR"({"id":"A-1","instanceId":"I-9"})",
         L"Failed to parse payload for message: AlertManager.Viewer.TOVA.Show.1"},
        {alertText(L"\"not json\""), L"unable to parse message data. Returning"},
        {alertText(LR"("{\"viewer_payload\":{}}")"),
         L"unable to parse viewertype from message data. Returning"},
        {alertText(LR"("{\"viewer_type\":\"Windows-Action-Center\"}")"),
         L"viewer type is not windows-action-center ignore alert."},
        {alertText(LR"("{\"viewer_type\":\"windows-action-center \"}")"),
         L"viewer type is not windows-action-center ignore alert."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alert(c.data), MODULE_STATUS_DATA_ERROR) << testing::PrintToString(c.data);
        EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR, c.line))
            << testing::PrintToString(c.line);
    }
    EXPECT_EQ(module->showAlertMessageHandler(nullptr), MODULE_STATUS_DATA_ERROR);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR, L"message is NULL. Returning..."));

    EXPECT_TRUE(published().empty());
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    module->stop();
    EXPECT_TRUE(toastManager->calls().empty());
}

TEST_F(AlertTest, TheReplysPublishResultIsTheHandlersResult) {
    bus.failNextPublish(MODULE_STATUS_NO_SUBSCRIBERS);
    EXPECT_EQ(alert(alertText(L"\"" + kContent + L"\"")), MODULE_STATUS_NO_SUBSCRIBERS);
}

} // namespace
