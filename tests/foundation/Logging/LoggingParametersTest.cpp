#include "foundation/Logging/LoggingParameters.h"
#include "foundation/Logging/OwnModule.h"

#include <gtest/gtest.h>

namespace {

using ETWLogging::loggingIdentity;
using ETWLogging::setLoggingParameters;

// Runs first in its process when each test runs alone; otherwise the parameters may have been set already.
TEST(LoggingParameters, DefaultsBeforeAnythingIsSet) {
    auto identity = loggingIdentity();
    if (identity.group != std::wstring(L"_no_group"))
        GTEST_SKIP() << "parameters were set by an earlier test of this process";
    EXPECT_FALSE(identity.application.has_value());
    EXPECT_EQ(L"_no_host", identity.host.value_or(L"<none>"));
    EXPECT_EQ(0, identity.override);
    EXPECT_EQ(ETWLogging::getOwnModuleHandle(), identity.module);
}

TEST(LoggingParameters, StoresTheGivenIdentityAndTheOwnModuleForNone) {
    setLoggingParameters(nullptr, L"TOVA", nullptr, nullptr, 0);
    auto identity = loggingIdentity();
    EXPECT_FALSE(identity.application.has_value());
    EXPECT_EQ(L"TOVA", identity.group.value_or(L"<none>"));
    EXPECT_FALSE(identity.host.has_value()); // a null host replaces the default
    EXPECT_EQ(ETWLogging::getOwnModuleHandle(), identity.module);

    auto* module = reinterpret_cast<HMODULE>(0x4000);
    setLoggingParameters(L"App", nullptr, module, L"Host", 1);
    identity = loggingIdentity();
    EXPECT_EQ(L"App", identity.application.value_or(L"<none>"));
    EXPECT_FALSE(identity.group.has_value());
    EXPECT_EQ(module, identity.module);
    EXPECT_EQ(L"Host", identity.host.value_or(L"<none>"));
    EXPECT_EQ(1, identity.override);
}

TEST(OwnModule, IsTheModuleThatHoldsTheLoggingCode) {
    HMODULE own = ETWLogging::getOwnModuleHandle();
    ASSERT_NE(nullptr, own);
    // The logging code is linked into this test program.
    EXPECT_EQ(GetModuleHandleW(nullptr), own);
}

} // namespace
