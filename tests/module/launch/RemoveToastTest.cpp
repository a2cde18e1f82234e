// The module's removal of a toast: the request's members checked in order, the removal by tag, group and
// the request's application id, and the statuses and log lines.
#include "LaunchFakes.h"

#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ::testing::NiceMock;
using tova::test::LogCapture;
using tova::test::LogRecord;

// The manager with the history removal replaced.
class RecordingManager : public Ostrel::ToastManager {
public:
    using Ostrel::ToastManager::ToastManager;

    struct Removal {
        std::wstring tag, group, applicationId;
    };
    std::vector<Removal> removals;
    bool succeed = true;

protected:
    bool removeFromHistory(const std::wstring& tag, const std::wstring& group,
                           const std::wstring& applicationId) override {
        removals.push_back({tag, group, applicationId});
        return succeed;
    }
};

class RemoveToastTest : public ::testing::Test {
protected:
    tova::test::IdleCollaborators idle;
    std::shared_ptr<RecordingManager> manager =
        idle.makeManager<RecordingManager>(std::make_shared<NiceMock<tova::test::MockProcessAPI>>(),
                                           std::make_shared<NiceMock<tova::test::MockWTSAPI>>());
    std::vector<LogRecord> lines;

    void SetUp() override { LogCapture::install().take(); }

    ModuleStatus remove(const std::wstring& data) {
        ModuleStatus status = manager->removeToast(tova::test::messageWithData(data));
        lines = LogCapture::install().take();
        return status;
    }
};

const std::wstring kFullRequest =
    LR"({"viewer_payload":{"AppUserModelId":"Varnex.Product","productid":"p1","group":"g1","tag":"t1",)"
    LR"("xml":"ignored"},"other":1})";

TEST_F(RemoveToastTest, RemovesByTagGroupAndTheRequestsApplicationId) {
    EXPECT_EQ(remove(kFullRequest), MODULE_STATUS_SUCCESS);
    ASSERT_EQ(manager->removals.size(), 1u);
    EXPECT_EQ(manager->removals[0].tag, L"t1");
    EXPECT_EQ(manager->removals[0].group, L"g1");
    EXPECT_EQ(manager->removals[0].applicationId, L"Varnex.Product");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, ETWLogging::LOG_LEVEL_NORMAL);
    EXPECT_EQ(lines[0].text, L"ToastManager: Entering removeToast for ToastManager");
    EXPECT_EQ(lines[1].level, ETWLogging::LOG_LEVEL_NORMAL);
    EXPECT_EQ(lines[1].text, L"ToastManager: Exiting removeToast for ToastManager");
    EXPECT_EQ(lines[1].function, L"Ostrel::ToastManager::removeToast");
    EXPECT_EQ(lines[1].file, L"ToastManager");
}

TEST_F(RemoveToastTest, TheFirstMissingMemberIsReportedAndNothingIsRemoved) {
    struct Case {
        std::wstring data;
        std::wstring error;
    };
    const std::wstring prefix = L"ToastManager removeToast: ";
    const std::vector<Case> cases = {
        {L"{", prefix + L"unable to parse message data. Returning"},
        {L"[]", prefix + L"unable to parse message data. Returning"},
        {LR"({})", prefix + L"unable to parse appUserModelId from message data. Returning"},
        {LR"({"viewer_payload":"x"})",
         prefix + L"unable to parse appUserModelId from message data. Returning"},
        // Every member is missing: the application id is checked first.
        {LR"({"viewer_payload":{}})",
         prefix + L"unable to parse appUserModelId from message data. Returning"},
        {LR"({"viewer_payload":{"AppUserModelId":1,"productid":"p","group":"g","tag":"t"}})",
         prefix + L"unable to parse appUserModelId from message data. Returning"},
        // "productid" is required although the removal does not use it.
        {LR"({"viewer_payload":{"AppUserModelId":"a","group":"g","tag":"t"}})",
         prefix + L"unable to parse productid from message data. Returning"},
        {LR"({"viewer_payload":{"AppUserModelId":"a","productid":"p","tag":"t"}})",
         prefix + L"unable to parse group from message data. Returning"},
        {LR"({"viewer_payload":{"AppUserModelId":"a","productid":"p","group":"g"}})",
         prefix + L"unable to parse tag from message data. Returning"},
        {LR"({"viewer_payload":{"AppUserModelId":"a","productid":"p","group":"g","tag":null}})",
         prefix + L"unable to parse tag from message data. Returning"},
        // Members at the top level do not count.
        {LR"({"AppUserModelId":"a","productid":"p","group":"g","tag":"t"})",
         prefix + L"unable to parse appUserModelId from message data. Returning"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remove(c.data), MODULE_STATUS_INVALID_PARAMETER) << c.data;
        ASSERT_EQ(lines.size(), 2u) << c.data;
        EXPECT_EQ(lines[1].level, ETWLogging::LOG_LEVEL_ERROR);
        EXPECT_EQ(lines[1].text, c.error) << c.data;
    }
    EXPECT_TRUE(manager->removals.empty());
}

TEST_F(RemoveToastTest, AFailedRemovalIsUnsuccessful) {
    manager->succeed = false;
    EXPECT_EQ(remove(kFullRequest), MODULE_STATUS_UNSUCCESSFUL);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, ETWLogging::LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[1].text, L"Failed to remove toast for tag t1, group g1, appUserModelId Varnex.Product");
}

TEST_F(RemoveToastTest, AnEmptyMessageIsNoRequest) {
    EXPECT_EQ(manager->removeToast(nullptr), MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(LogCapture::install().take().empty());
    EXPECT_TRUE(manager->removals.empty());
}

} // namespace
