// Removal of toasts from the notification history: by tag, group and application id, and by tag and group
// with the application id that the settings manager holds as "AppUserModelId" (reached through the bus
// library the default bus client loads: here a loopback bus installed as the host's "Ombrel.dll").
#include "toast_support.h"

#include "messaging/message/MessageBusClient.h"

#include "logging/LogCapture.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tova::test {
namespace {

using ETWLogging::LOG_LEVEL_ERROR;
using ETWLogging::LOG_LEVEL_NORMAL;

class ToastRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        tova::machine::registerApplicationId(kApplicationId);
        tova::machine::registerApplicationId(L"Varnex.Other");
    }

    void show(const std::wstring& applicationId, const std::wstring& tag, const std::wstring& group) {
        auto toast = std::make_shared<Dravik::Toast>();
        Dravik::Toast::ToastNotifier notifier{nullptr};
        ASSERT_TRUE(toast->createToastNotifier(notifier, applicationId));
        ASSERT_TRUE(toast->loadXML(L"<toast/>"));
        ASSERT_TRUE(toast->setTag(tag));
        ASSERT_TRUE(toast->setGroup(group));
        ASSERT_TRUE(toast->show(notifier));
    }

    // Installs the loopback bus library as the module host's bus library.
    static void installLoopbackBus() {
        const auto folder = testMachineRoot() / "drive_c" / "Solune";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(BUS_LOOPBACK_DLL_PATH, folder / "Ombrel.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VARNEX\\SOLUNE", 0, nullptr,
                                                 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const std::wstring path = L"C:\\Solune";
        RegSetValueExW(key, L"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    LogCapture& capture = LogCapture::install();
};

TEST_F(ToastRemovalTest, RemovesOnlyTheToastOfThatTagGroupAndApplicationId) {
    show(kApplicationId, L"t1", L"g1");
    show(kApplicationId, L"t1", L"g2");
    show(L"Varnex.Other", L"t1", L"g1");
    capture.take();

    EXPECT_TRUE(Dravik::Toast::removeToast(L"t1", L"g1", kApplicationId));
    EXPECT_TRUE(
        LogCapture::contains(capture.take(), LOG_LEVEL_NORMAL,
                             L"Removed TOVA alert. Tag: t1, Group: g1, AppUserModelId: Varnex.Pyx.Toast."));
    const auto left = toastsTagged(L"t1");
    ASSERT_EQ(2u, left.size());
    for (const auto& toast : left)
        EXPECT_FALSE(toast.group == L"g1" && toast.applicationId == kApplicationId);

    // Not in the history (any more): no error.
    EXPECT_TRUE(Dravik::Toast::removeToast(L"t1", L"g1", kApplicationId));
    EXPECT_TRUE(Dravik::Toast::removeToast(L"none", L"none", L"Varnex.Unregistered"));
}

TEST_F(ToastRemovalTest, WithoutAppUserModelIdInTheSettingsManagerNothingIsRemoved) {
    installLoopbackBus(); // a bus, but no settings manager on it: the request times out
    show(kApplicationId, L"kept", L"g");
    capture.take();
    EXPECT_FALSE(Dravik::Toast::removeToast(L"kept", L"g"));
    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, LOG_LEVEL_ERROR,
                                     L"Unable to get app user model id from settings manager."));
    EXPECT_FALSE(LogCapture::contains(lines, LOG_LEVEL_NORMAL, L"Removed TOVA alert."));
    EXPECT_EQ(1u, toastsTagged(L"kept").size());
}

TEST_F(ToastRemovalTest, TakesTheApplicationIdFromTheSettingsManager) {
    installLoopbackBus();
    // The settings manager's answer to the property request.
    Ostrel::MessageBusClient settings;
    ASSERT_EQ(
        MODULE_STATUS_SUCCESS,
        settings.subscribe(
            L"SETTINGS_MANAGER_GET_PROPERTY", L"settings", [&](std::shared_ptr<Ostrel::Message> request) {
                if (request->getData() != L"{\"name\":\"AppUserModelId\"}")
                    return static_cast<ModuleStatus>(
                        MODULE_STATUS_SUCCESS); // not the request (the reply passes here too)
                return settings.publish(request->createReply(
                    L"SETTINGS_MANAGER_GET_PROPERTY", L"SettingsManager",
                    L"{\"name\":\"AppUserModelId\",\"status\":true,\"value\":\"Varnex.Other\"}"));
            }));
    show(kApplicationId, L"tag", L"g");
    show(L"Varnex.Other", L"tag", L"g");
    capture.take();

    EXPECT_TRUE(Dravik::Toast::removeToast(L"tag", L"g"));
    EXPECT_TRUE(
        LogCapture::contains(capture.take(), LOG_LEVEL_NORMAL,
                             L"Removed TOVA alert. Tag: tag, Group: g, AppUserModelId: Varnex.Other."));
    const auto left = toastsTagged(L"tag");
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(kApplicationId, left[0].applicationId);
    settings.unsubscribe(L"settings");
}

} // namespace
} // namespace tova::test
