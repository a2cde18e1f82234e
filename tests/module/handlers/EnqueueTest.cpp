// The toast request and removal handlers: they only queue a job for the job thread.
#include "modulefakes/ModuleFakes.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using tova::test::moduleLogged;

class EnqueueTest : public tova::test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_EQ(initializeModule(), MODULE_STATUS_SUCCESS);
    }
};

TEST_F(EnqueueTest, RequestsAndRemovalsRunOnTheJobThreadInOrder) {
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(send(L"messaging.message.processed", L"{\"n\":1}"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(send(L"tova.removeToast", L"{\"n\":2}"), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(send(L"messaging.message.processed", L"{\"n\":3}"), MODULE_STATUS_SUCCESS);

    ASSERT_TRUE(toastManager->waitForCalls(3));
    EXPECT_EQ(toastManager->calls(),
              (std::vector<std::wstring>{L"launch {\"n\":1}", L"remove {\"n\":2}", L"launch {\"n\":3}"}));
    for (auto thread : toastManager->threads())
        EXPECT_NE(thread, std::this_thread::get_id());
    for (const auto& delivery : bus.deliveries())
        EXPECT_EQ(delivery.status, MODULE_STATUS_SUCCESS);
}

TEST_F(EnqueueTest, TheHandlerReturnsBeforeTheJobRuns) {
    // Not started: the job waits in the queue.
    EXPECT_EQ(module->displayToastEnqueue(Ostrel::Message::create(L"m", L"", L"r")), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(toastManager->calls().empty());
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(toastManager->waitForCalls(1));
}

TEST_F(EnqueueTest, WithoutAToastManagerARequestIsRefused) {
    Ostrel::TovaModuleImpl bare(util, settings, analytics, nullptr);
    EXPECT_EQ(bare.displayToastEnqueue(Ostrel::Message::create(L"m", L"", L"r")), MODULE_STATUS_DATA_ERROR);
    EXPECT_TRUE(
        moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR, L"m_toastManager is NULL. Returning..."));
}

TEST_F(EnqueueTest, ARequestArrivingAfterStopIsAnsweredButNeverShown) {
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    // A handler that was already running on a bus thread when stop came.
    std::shared_ptr<Ostrel::Message> message =
        Ostrel::Message::create(L"messaging.message.processed", L"", L"r");
    module->stop();
    EXPECT_EQ(module->displayToastEnqueue(message), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(module->removeToastEnqueue(message), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(message.use_count(), 1); // the jobs were dropped
    EXPECT_TRUE(toastManager->calls().empty());
}

TEST_F(EnqueueTest, AJobHoldsItsMessageUntilItHasRun) {
    auto message = Ostrel::Message::create(L"tova.removeToast", L"", L"r");
    module->removeToastEnqueue(message);
    EXPECT_EQ(message.use_count(), 2);
    ASSERT_EQ(module->start(), MODULE_STATUS_SUCCESS);
    ASSERT_TRUE(toastManager->waitForCalls(1));
    module->stop();
    EXPECT_EQ(message.use_count(), 1);
}

} // namespace
