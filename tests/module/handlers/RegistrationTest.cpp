// The registration of the application identity: both settings written, or the first failure reported.
#include "modulefakes/ModuleFakes.h"

#include <gtest/gtest.h>

namespace {

using tova::test::moduleLogged;

class RegistrationTest : public tova::test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_EQ(initializeModule(), MODULE_STATUS_SUCCESS);
        capture.take();
    }
    ModuleStatus registration(const std::wstring& data) {
        return module->registerAppUserModelId(
            Ostrel::Message::create(L"tova.register.appusermodelid", L"", data));
    }
};

const std::wstring kRegistration =
    LR"({"viewer_payload":{"AppUserModelId":"Varnex.Product.App","productid":"prod-7"}})";

TEST_F(RegistrationTest, WritesTheIdentityThenTheProductWithTheirTimeOut) {
    EXPECT_EQ(send(L"tova.register.appusermodelid", kRegistration), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(lastDeliveryStatus(), MODULE_STATUS_SUCCESS);

    EXPECT_EQ(settings->takeCalls(),
              (std::vector<std::wstring>{L"set AppUserModelId=Varnex.Product.App", L"set productid=prod-7"}));
    EXPECT_EQ(settings->timeouts, (std::set<std::uint64_t>{5000}));
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_NORMAL,
                             L"Successfully registered App User Model "
                             L"Id."));
    EXPECT_TRUE(published().empty());
}

TEST_F(RegistrationTest, RefusesRequestsItCannotRead) {
    struct Case {
        std::wstring data;
        ModuleStatus status;
        std::wstring line;
    };
    const Case cases[] = {
        {L"{not json", MODULE_STATUS_INVALID_PARAMETER, L"Failed to parse message data."},
        {LR"({"AppUserModelId":"a","productid":"p"})", MODULE_STATUS_DATA_ERROR,
         L"Failed to get App User Model Id from message data."},
        {LR"({"viewer_payload":{"AppUserModelId":7,"productid":"p"}})", MODULE_STATUS_DATA_ERROR,
         L"Failed to get App User Model Id from message data."},
        {LR"({"viewer_payload":{"AppUserModelId":"a"}})", MODULE_STATUS_DATA_ERROR,
         L"TovaModuleImpl registerAppUserModelId: failed to get productid from message data. Returning"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registration(c.data), c.status) << testing::PrintToString(c.data);
        EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR, c.line));
        EXPECT_TRUE(settings->takeCalls().empty()); // nothing written
    }
}

TEST_F(RegistrationTest, AFailedWriteEndsIt) {
    settings->failing = {L"AppUserModelId"};
    EXPECT_EQ(registration(kRegistration), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                             L"TovaModuleImpl registerAppUserModelId: failed to set AppUserModelId in "
                             L"SettingsManager. Returning"));
    EXPECT_EQ(settings->takeCalls(), (std::vector<std::wstring>{L"set AppUserModelId=Varnex.Product.App"}));

    settings->failing = {L"productid"};
    EXPECT_EQ(registration(kRegistration), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                             L"Failed to set productid in SettingsManager. Returning"));
    EXPECT_EQ(settings->values[L"AppUserModelId"], L"Varnex.Product.App"); // stays written
}

TEST_F(RegistrationTest, WithoutAMessageNothingHappens) {
    EXPECT_EQ(module->registerAppUserModelId(nullptr), MODULE_STATUS_DATA_ERROR);
    EXPECT_TRUE(moduleLogged(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                             L"message or settingsManager is NULL. Returning..."));
}

} // namespace
