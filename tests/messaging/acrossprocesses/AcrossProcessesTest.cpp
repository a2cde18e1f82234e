// Bus clients made with the default constructor in programs of their own, on one broker: each program
// takes "Ombrel.dll" from its own folder.
#include "BusPrograms.h"

#include <gtest/gtest.h>

namespace {

using tova::test::BusProgramsTest;
using tova::test::PeerProgram;

using AcrossProcesses = BusProgramsTest;

TEST_F(AcrossProcesses, TwoProgramsExchangeAPublishARequestAndItsReply) {
    PeerProgram responder(L"respond");
    ASSERT_TRUE(responder.started());
    ASSERT_TRUE(ready.waitFor(L"respond"));

    PeerProgram requester(L"request");
    ASSERT_TRUE(requester.started());
    EXPECT_EQ(requester.exitCode(), 0u);
    EXPECT_TRUE(results.waitFor(L"reply=answer:hello;replyFlag=1;echo=n1"))
        << testing::PrintToString(results.all());

    quit();
    EXPECT_EQ(responder.exitCode(), 0u);
}

TEST_F(AcrossProcesses, ARequestThatNobodyAnswersTimesOut) {
    PeerProgram requester(L"unanswered");
    ASSERT_TRUE(requester.started());
    EXPECT_EQ(requester.exitCode(), 0u);
    EXPECT_TRUE(results.waitFor(L"sync=2;async=2")) << testing::PrintToString(results.all());
}

TEST_F(AcrossProcesses, AHandlerThatBlocksOnARequestOfItsOwnStillGetsItsReply) {
    PeerProgram responder(L"respond");
    PeerProgram relay(L"relay");
    ASSERT_TRUE(responder.started());
    ASSERT_TRUE(relay.started());
    ASSERT_TRUE(ready.waitFor(L"respond"));
    ASSERT_TRUE(ready.waitFor(L"relay"));

    PeerProgram requester(L"nested");
    ASSERT_TRUE(requester.started());
    EXPECT_EQ(requester.exitCode(), 0u);
    EXPECT_TRUE(results.waitFor(L"reply=nested:answer:inner:deep")) << testing::PrintToString(results.all());

    quit();
    EXPECT_EQ(responder.exitCode(), 0u);
    EXPECT_EQ(relay.exitCode(), 0u);
}

} // namespace
