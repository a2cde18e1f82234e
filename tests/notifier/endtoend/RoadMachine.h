// A test machine for the whole road of a toast: every deliverable installed and registered as an installer
// does (the adaptor as the toast activator), the module host running with TovaModule.dll, the test
// product's application identity registered, and a client of the test's own on the host's bus. Toasts are
// shown by notifiers that the test starts itself (so it can follow each one) and clicked with the user's
// hand as soon as they are listed.
#pragma once

#include "NotifierMachine.h"

#include "machine_setup/machine_setup.h"

#include "wincompat/combaseapi.h"
#include "wincompat/winrt/Windows.Data.Xml.Dom.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tova::test {

inline const std::wstring kProductGroup = L"Varnex.RoadProduct";

// A toast request of session, tag and expiration; a click leads to "Varnex.RoadProduct.action" (the
// launch arguments carry no actions), a dismissal to "<session>.closed", a time-out to "<session>.late".
inline std::wstring roadRequest(const std::wstring& session, const std::wstring& tag,
                                const std::wstring& expiration) {
    return LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":"<toast launch=\"{&quot;sessionid&quot;:&quot;)" +
           session +
           LR"(&quot;,&quot;action&quot;:&quot;open&quot;,&quot;arguments&quot;:&quot;clientid=road&quot;}\"><visual><text>)" +
           session + LR"(</text></visual></toast>","target_product":"P","tag":")" + tag + LR"(","group":")" +
           kProductGroup + LR"(","suppressed":false,"id":")" + session +
           LR"(","instanceId":"I","expiration_in_seconds":)" + expiration +
           LR"(},"tracking":{"Pyx.Session.ID":")" + session + LR"("},)" +
           LR"("dismissalactions":[{"messageName":")" + session + LR"(.closed","payload":"closed"}],)" +
           LR"("timeoutactions":[{"messageName":")" + session + LR"(.late","payload":"late"}]})";
}

class RoadMachine : public NotifierMachine {
protected:
    // scale: the notification service's time scale (toasts of 300 s live 300/scale s).
    void setUpRoad(const char* scale, std::uint32_t historyCheckMs = 0) {
        if (std::getenv("OMBREL_CONNECT_TIMEOUT_MS") == nullptr)
            setEnvironment("OMBREL_CONNECT_TIMEOUT_MS", "30000");
        setEnvironment("WINCOMPAT_TOAST_TIME_SCALE", scale);
        // Once per process: the machine root is the process's, and a program of an earlier test (the adaptor
        // lingers as a COM server) may still run from the installed files.
        static bool installed = false;
        if (!installed) {
            ASSERT_NO_THROW(tova::machine::setUpMachine(
                tova::machine::readManifest(tova::machine::defaultManifestPath()),
                {"Solune", "Ombrel", "TovaModule", "TovaToastActionAdaptor", "TovaNotifications"}));
            installed = true;
        }
        tova::machine::registerApplicationId(kAppId);
        notifier = tova::machine::moduleFolder() + L"\\TovaNotifications.exe";
        if (historyCheckMs != 0)
            setHistoryCheckInterval(historyCheckMs);

        std::wstring line = L"\"" + tova::machine::hostFolder() + L"\\Solune.exe\" --module \"" +
                            tova::machine::moduleFolder() + L"\\TovaModule.dll\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &hostProcess));
        client = Ostrel::MessageBusClient::getInstance();
        ASSERT_NE(client, nullptr);
        settings = std::make_shared<Ostrel::SettingsManagerClient>(client);
        // The product registers its identity; the module writes it once it is loaded and subscribed (sent
        // again until then: a message before the subscription reaches nobody).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        for (std::wstring stored; stored != kAppId;) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the module does not answer";
            (void)client->publish(Ostrel::Message::create(L"tova.register.appusermodelid", L"RoadProduct",
                                                          LR"({"viewer_payload":{"AppUserModelId":")" +
                                                              kAppId + LR"(","productid":"road"}})"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stored.clear();
            (void)settings->getProperty(L"AppUserModelId", stored, 1000);
        }
    }

    void listen(std::initializer_list<std::wstring> names) {
        for (const std::wstring& name : names)
            ASSERT_EQ(client->subscribeNoAlias(name, received.handler()), MODULE_STATUS_SUCCESS);
    }

    void TearDown() override {
        for (PROCESS_INFORMATION& process : notifiers) {
            if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 60000);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        notifiers.clear();
        NotifierMachine::TearDown();
        if (m_formerInterval)
            restoreHistoryCheckInterval(*m_formerInterval);
        m_formerInterval.reset();
    }

    // Starts one more notifier as the module does; its index in notifiers.
    std::size_t startRoadNotifier(const std::wstring& request) {
        std::wstring line;
        Ostrel::ToastManager::quoteCommandLineArgument(notifier, line);
        line += L" ";
        Ostrel::ToastManager::quoteCommandLineArgument(request, line);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process));
        notifiers.push_back(process);
        return notifiers.size() - 1;
    }

    // The exit code of notifier index once it ended (0xFFFFFFFF when it did not end within limit).
    DWORD exitCodeOf(std::size_t index, DWORD limitMs = 60000) {
        DWORD code = 0xFFFFFFFF;
        if (WaitForSingleObject(notifiers[index].hProcess, limitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(notifiers[index].hProcess, &code);
        return code;
    }

    // The toast with that tag, polled closely so that the test acts the moment it appears (id 0 when it
    // did not appear within a minute).
    static wincompat::testing::notifications::ShownToast toastTagged(const std::wstring& tag) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& toast : wincompat::testing::notifications::listToasts())
                if (toast.tag == tag)
                    return toast;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }

    // Shows a toast of the product's group with that tag, as another notifier would: it replaces the kept
    // toast of that tag without an event.
    static void showReplacement(const std::wstring& tag) {
        using namespace winrt::Windows::UI::Notifications;
        winrt::Windows::Data::Xml::Dom::XmlDocument document;
        document.LoadXml(L"<toast><visual><text>newer</text></visual></toast>");
        ToastNotification newer(document);
        newer.Tag(tag);
        newer.Group(kProductGroup);
        ToastNotificationManager::CreateToastNotifier(kAppId).Show(newer);
    }

    // Count of the received messages named name whose data holds text.
    std::size_t countOf(const std::wstring& name, const std::wstring& text = L"") {
        std::size_t count = 0;
        for (const auto& message : received.all())
            if (message[0] == name && message[2].find(text) != std::wstring::npos)
                ++count;
        return count;
    }

    std::vector<PROCESS_INFORMATION> notifiers;

private:
    static constexpr const wchar_t* kModuleKey = L"SOFTWARE\\Varnex\\TovaModule";
    static constexpr const wchar_t* kIntervalName = L"ToastCheckIntervalMs";

    // A registry value as it was: its type and bytes, or none when it did not exist.
    struct FormerValue {
        bool existed = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };

    // How often the notifiers of this test look into the notification history; TearDown gives the value
    // back as it was before.
    void setHistoryCheckInterval(DWORD milliseconds) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kModuleKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (!m_formerInterval) {
            FormerValue former;
            DWORD size = 0;
            if (RegQueryValueExW(key, kIntervalName, nullptr, &former.type, nullptr, &size) ==
                ERROR_SUCCESS) {
                former.data.resize(size);
                former.existed = RegQueryValueExW(key, kIntervalName, nullptr, &former.type,
                                                  former.data.data(), &size) == ERROR_SUCCESS;
                former.data.resize(size);
            }
            m_formerInterval = std::move(former);
        }
        const LSTATUS set = RegSetValueExW(key, kIntervalName, 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&milliseconds), sizeof milliseconds);
        RegCloseKey(key);
        ASSERT_EQ(set, ERROR_SUCCESS);
    }
    static void restoreHistoryCheckInterval(const FormerValue& former) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kModuleKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
        const LSTATUS restored = former.existed
                                     ? RegSetValueExW(key, kIntervalName, 0, former.type, former.data.data(),
                                                      static_cast<DWORD>(former.data.size()))
                                     : RegDeleteValueW(key, kIntervalName);
        RegCloseKey(key);
        EXPECT_EQ(restored, ERROR_SUCCESS);
    }

    std::optional<FormerValue> m_formerInterval;
};

} // namespace tova::test
