// The set of app codes and its count against a substitute provider.
#include "registration/ReferenceManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::Return;

class MockProvider final : public Ostrel::ReferenceProvider {
public:
    MOCK_METHOD(bool, loadReferences, (Ostrel::ReferenceSet&), (override));
    MOCK_METHOD(bool, saveReferences, (const Ostrel::ReferenceSet&), (override));
    MOCK_METHOD(bool, doInitialize, (), (override));
    MOCK_METHOD(bool, doUninitialize, (), (override));
};

TEST(ReferenceManager, AddsRemovesAndCountsCodesWithRegardToCase) {
    Ostrel::ReferenceManager manager(std::make_shared<MockProvider>());
    EXPECT_EQ(manager.getReferenceCount(), 0u);
    EXPECT_TRUE(manager.addReference(L"code"));
    EXPECT_TRUE(manager.addReference(L"CODE"));
    EXPECT_FALSE(manager.addReference(L"code"));
    EXPECT_EQ(manager.getReferenceCount(), 2u);
    EXPECT_TRUE(manager.hasReference(L"CODE"));
    EXPECT_FALSE(manager.hasReference(L"Code"));
    EXPECT_FALSE(manager.removeReference(L"Code"));
    EXPECT_TRUE(manager.removeReference(L"code"));
    EXPECT_EQ(manager.getReferenceCount(), 1u);
}

TEST(ReferenceManager, CountsWhatTheProviderAddedEvenWhenItFailed) {
    auto provider = std::make_shared<MockProvider>();
    EXPECT_CALL(*provider, loadReferences(_)).WillOnce(Invoke([](Ostrel::ReferenceSet& set) {
        set.insert(L"A");
        set.insert(L"B");
        return false;
    }));
    Ostrel::ReferenceManager manager(provider);
    EXPECT_FALSE(manager.loadReferences());
    EXPECT_EQ(manager.getReferenceCount(), 2u);
}

TEST(ReferenceManager, HandsTheSetToTheProviderAndReturnsItsResult) {
    auto provider = std::make_shared<MockProvider>();
    EXPECT_CALL(*provider, saveReferences(Ostrel::ReferenceSet{L"A", L"B"})).WillOnce(Return(false));
    Ostrel::ReferenceManager manager(provider);
    manager.addReference(L"B");
    manager.addReference(L"A");
    EXPECT_FALSE(manager.saveReferences());
}

TEST(ReferenceProvider, InitialisesThroughTheDerivedStepOnce) {
    MockProvider provider;
    EXPECT_CALL(provider, doInitialize()).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_CALL(provider, doUninitialize()).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_FALSE(provider.initialize());
    EXPECT_FALSE(provider.isInitialized());
    EXPECT_TRUE(provider.initialize());
    EXPECT_FALSE(provider.initialize());
    EXPECT_FALSE(provider.uninitialize());
    EXPECT_TRUE(provider.isInitialized());
    EXPECT_TRUE(provider.uninitialize());
    EXPECT_FALSE(provider.isInitialized());
}

TEST(Utf16CodeUnitLess, OrdersAsUtf16) {
    const Ostrel::Utf16CodeUnitLess less;
    EXPECT_TRUE(less(L"\U00010000", L"\uE000"));
    EXPECT_FALSE(less(L"\uE000", L"\U00010000"));
    EXPECT_TRUE(less(L"ab", L"abc"));
    EXPECT_FALSE(less(L"abc", L"ab"));
    EXPECT_FALSE(less(L"ab", L"ab"));
    EXPECT_TRUE(less(L"Z", L"a"));
    EXPECT_TRUE(less(L"", L"a"));
}

} // namespace
