// The COM server's transport against a substitute COM layer: the apartment around each use, the server
// made afresh, the three texts, and the result of the server's call.
#include "TelemetryFakes.h"

#include "messaging/AnalyticsAPI/CLegacyTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using Ostrel::Analytics::CLegacyTransport;
using Ostrel::Analytics::CLSID_TelemetryServer;
using Ostrel::Analytics::IID_ITelemetryServer;
using Strings = std::vector<std::string>;
using tova::test::FakeCom;

class LegacyTransportTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeCom> com = std::make_shared<FakeCom>();
    CLegacyTransport transport{GUID_NULL, com};
};

TEST_F(LegacyTransportTest, NamesItselfLegacyVersionOne) {
    EXPECT_EQ(transport.GetName(), L"Legacy");
    EXPECT_EQ(transport.GetVersion(), 1);
    EXPECT_EQ(transport.GetClassId(), CLSID_TelemetryServer);
}

TEST_F(LegacyTransportTest, AGivenClassIdReplacesTheDefault) {
    const CLSID other = {0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}};
    CLegacyTransport custom(other, com);
    EXPECT_EQ(custom.GetClassId(), other);
    EXPECT_TRUE(custom.IsAvailable());
    EXPECT_EQ(com->createdClass, other);
}

TEST_F(LegacyTransportTest, AvailableWhenTheServerCanBeCreatedInsideTheApartment) {
    EXPECT_TRUE(transport.IsAvailable());
    EXPECT_EQ(com->log, (Strings{"init", "create", "release", "uninit"}));
    EXPECT_EQ(com->createdClass, CLSID_TelemetryServer);
    EXPECT_EQ(com->createdInterface, IID_ITelemetryServer);
    EXPECT_EQ(com->createdContext, DWORD{CLSCTX_ALL});
    EXPECT_EQ(com->serverReferences(), 0);
}

TEST_F(LegacyTransportTest, UnavailableWhenTheServerCannotBeCreated) {
    com->createResult = REGDB_E_CLASSNOTREG;
    EXPECT_FALSE(transport.IsAvailable());
    EXPECT_EQ(com->log, (Strings{"init", "create", "uninit"}));
}

TEST_F(LegacyTransportTest, LeavesTheApartmentOnlyWhenItEnteredIt) {
    com->initResult = S_FALSE; // already in the multithreaded apartment: still counted
    EXPECT_TRUE(transport.IsAvailable());
    EXPECT_EQ(com->log, (Strings{"init", "create", "release", "uninit"}));

    com->log.clear();
    com->initResult = RPC_E_CHANGED_MODE; // a single-threaded thread sends from there
    EXPECT_TRUE(transport.IsAvailable());
    EXPECT_TRUE(transport.Send({{L"k", L"v"}}));
    EXPECT_EQ(com->log, (Strings{"init", "create", "release", "init", "create", "submit", "free", "free",
                                 "free", "release"}));
}

TEST_F(LegacyTransportTest, SendsTheJSONTextAsTheSecondOfThreeTexts) {
    EXPECT_TRUE(transport.Send({{L"Tracker.Type", L"event"}}));
    ASSERT_EQ(com->calls.size(), 1u);
    EXPECT_EQ(com->calls[0].first, L"");
    EXPECT_EQ(com->calls[0].record, L"{\"Tracker.Type\":\"event\"}");
    EXPECT_EQ(com->calls[0].last, L"");
    // Strings freed before the server is released, the apartment left last.
    EXPECT_EQ(com->log, (Strings{"init", "create", "submit", "free", "free", "free", "release", "uninit"}));
    EXPECT_EQ(com->liveStrings, 0);
}

TEST_F(LegacyTransportTest, TheServersResultDecides) {
    for (HRESULT result : {S_OK, S_FALSE, E_FAIL, static_cast<HRESULT>(0x80070005u)}) {
        com->submitResult = result;
        EXPECT_EQ(transport.Send({{L"k", L"v"}}), SUCCEEDED(result)) << std::hex << result;
    }
    EXPECT_EQ(com->calls.size(), 4u);
}

TEST_F(LegacyTransportTest, NothingIsSentWithoutAServer) {
    com->createResult = E_ACCESSDENIED;
    EXPECT_FALSE(transport.Send({{L"k", L"v"}}));
    EXPECT_TRUE(com->calls.empty());
    EXPECT_EQ(com->log, (Strings{"init", "create", "uninit"}));
}

TEST_F(LegacyTransportTest, AnEmptyRecordIsNotSent) {
    EXPECT_FALSE(transport.Send({}));
    EXPECT_TRUE(com->calls.empty());
    EXPECT_EQ(com->log, (Strings{"init", "create", "release", "uninit"}));
}

TEST_F(LegacyTransportTest, AFailedAllocationThrowsAfterCleaningUp) {
    com->failAllocation = true;
    EXPECT_THROW(transport.Send({{L"k", L"v"}}), std::bad_alloc);
    EXPECT_TRUE(com->calls.empty());
    EXPECT_EQ(com->liveStrings, 0);
    EXPECT_EQ(com->serverReferences(), 0);
    EXPECT_EQ(com->log, (Strings{"init", "create", "free", "release", "uninit"}));
}

} // namespace
