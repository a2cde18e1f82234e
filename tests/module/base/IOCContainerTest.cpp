// The service container: registration by type and name, replacement, removal and lookup.
#include "module/Base/IOCContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Service {
    virtual ~Service() = default;
    int value = 0;
};
struct OtherService {
    int value = 0;
};

TEST(IOCContainer, RegistersAndResolvesAnInstanceByTypeAndName) {
    Tembra::IOCContainer container;
    auto service = std::make_shared<Service>();
    container.registerInstance<Service>(L"Unnamed registration", service);

    EXPECT_TRUE(container.isRegistered<Service>());
    EXPECT_TRUE(container.isRegistered<Service>(L"Unnamed registration"));
    EXPECT_FALSE(container.isRegistered<Service>(L"unnamed registration")); // names compare exactly
    EXPECT_FALSE(container.isRegistered<OtherService>());
    EXPECT_EQ(container.resolve<Service>(), service);

    auto factory = container.getFactory<Service>();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getType(), typeid(Service));
    EXPECT_EQ(factory->getName(), L"Unnamed registration");
    EXPECT_EQ(factory->resolve().get(), service.get());
}

TEST(IOCContainer, RegisteringANameAgainReplacesTheFactory) {
    Tembra::IOCContainer container;
    auto first = std::make_shared<Service>();
    auto second = std::make_shared<Service>();
    container.registerInstance<Service>(L"x", first);
    auto firstFactory = container.getFactory<Service>(L"x");
    container.registerInstance<Service>(L"x", second);

    EXPECT_NE(container.getFactory<Service>(L"x"), firstFactory);
    EXPECT_EQ(container.resolve<Service>(L"x"), second);
    EXPECT_EQ(first.use_count(), 2); // this test's pointer and the old factory still held here
    firstFactory.reset();
    EXPECT_EQ(first.use_count(), 1);
}

TEST(IOCContainer, NamesAndTypesAreIndependent) {
    Tembra::IOCContainer container;
    auto a = std::make_shared<Service>();
    auto b = std::make_shared<Service>();
    auto other = std::make_shared<OtherService>();
    container.registerInstance<Service>(L"a", a);
    container.registerInstance<Service>(L"b", b);
    container.registerInstance<OtherService>(L"a", other);

    EXPECT_EQ(container.resolve<Service>(L"a"), a);
    EXPECT_EQ(container.resolve<Service>(L"b"), b);
    EXPECT_EQ(container.resolve<OtherService>(L"a"), other);
    EXPECT_EQ(container.resolve<OtherService>(L"b"), nullptr);
}

TEST(IOCContainer, UnregisteringRemovesOnlyThatEntry) {
    Tembra::IOCContainer container;
    container.registerInstance<Service>(L"a", std::make_shared<Service>());
    container.registerInstance<Service>(L"b", std::make_shared<Service>());

    container.unregister<Service>(L"a");
    EXPECT_FALSE(container.isRegistered<Service>(L"a"));
    EXPECT_TRUE(container.isRegistered<Service>(L"b"));
    EXPECT_EQ(container.getFactory<Service>(L"a"), nullptr);

    // Absent names and types change nothing.
    container.unregister<Service>(L"a");
    container.unregister<OtherService>(L"b");
    EXPECT_TRUE(container.isRegistered<Service>(L"b"));
}

} // namespace
