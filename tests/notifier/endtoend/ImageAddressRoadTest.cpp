// End to end with image addresses from outside: the built notifier shows a toast whose XML holds addresses
// on the image server in its launch attribute, a protocol action and an image; only the image is pointed at
// its downloaded file, and the user's click (the built adaptor, started through COM) reaches the product's
// message with the launch arguments unchanged.
#include "NotifierMachine.h"
#include "https/HttpsServer.h"

#include "wincompat/combaseapi.h"
#include "wincompat/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace tova::test;

const std::wstring kImageFolder = L"C:\\ProgramData\\Varnex\\TovaModule\\Img";

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Text with the characters JSON requires escaped in a string escaped.
std::wstring jsonString(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\')
            out += L'\\';
        out += c;
    }
    return out;
}

class ImageAddressRoad : public NotifierMachine {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            setEnvironment(name, nullptr);
        // The notifier inherits the test authority and finds the image server through the hosts file.
        setEnvironment("WINCOMPAT_WININET_EXTRA_CA", HttpsServer::authorityFile().c_str());
        NotifierMachine::SetUp();
        if (HasFatalFailure())
            return;
        writeHostsFile();
        // The adaptor registered as the toast activator, as its installer does.
        ASSERT_NO_THROW(tova::machine::setUpMachine(
            tova::machine::readManifest(tova::machine::defaultManifestPath()), {"TovaToastActionAdaptor"}));
        ASSERT_EQ(client->subscribeNoAlias(L"product.renew", received.handler()), MODULE_STATUS_SUCCESS);
        ASSERT_TRUE(settings->setProperty(L"AppUserModelId", kAppId, 5000));
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        NotifierMachine::TearDown();
    }

    // The request of a toast with the given XML, as a product sends it.
    static std::wstring request(const std::wstring& xml) {
        return L"{\"viewer_type\":\"windows-action-center\",\"viewer_payload\":{\"xml\":\"" +
               jsonString(xml) +
               L"\",\"target_product\":\"P\",\"tag\":\"tag-1\",\"group\":\"group-1\",\"suppressed\":false,"
               L"\"id\":\"A\",\"instanceId\":\"I\",\"expiration_in_seconds\":-1},"
               L"\"tracking\":{\"Pyx.Session.ID\":\"S-1\"}}";
    }

    static std::string imageFile(const std::string& name) {
        std::ifstream file(wincompat::toHostPath(kImageFolder).value() / name, std::ios::binary);
        return file ? std::string(std::istreambuf_iterator<char>(file), {}) : "<missing>";
    }

    HttpsServer server;
};

TEST_F(ImageAddressRoad, OnlyTheImageIsRewrittenAndTheClickReachesTheProduct) {
    server.setResponse("/hero.png?v=1&s=2", {200, "hero image"});
    const std::wstring renew = L"https://www.varnex.com/renew?clientid=C&amp;clicksrc=btn";
    // The launch arguments hold an address on the image server too, and their actions publish it.
    const std::wstring launch =
        L"{&quot;sessionid&quot;:&quot;S-1&quot;,&quot;action&quot;:&quot;open&quot;,"
        L"&quot;arguments&quot;:&quot;clientid=C&amp;clicksrc=btn&quot;,&quot;actions&quot;:[{&quot;type&"
        L"quot;:"
        L"&quot;publish&quot;,&quot;arguments&quot;:{&quot;messageName&quot;:&quot;product.renew&quot;,"
        L"&quot;publisher&quot;:&quot;Product&quot;,&quot;userData&quot;:&quot;https://www.varnex.com/"
        L"renew&amp;"
        L"clientid=C&amp;clicksrc=btn&quot;}}]}";
    const std::wstring longAddress = L"https://images.varnex.com/" + std::wstring(20000, L'a') + L".png";
    const std::wstring before = L"<toast launch=\"" + launch +
                                L"\"><visual><binding template=\"ToastGeneric\"><text>Renew now</text>"
                                L"<image placement=\"hero\" src=\"";
    const std::wstring after = L"\"/><image src=\"" + longAddress +
                               L"\"/></binding></visual><actions><action content=\"Renew\" "
                               L"activationType=\"protocol\" arguments=\"" +
                               renew + L"\"/></actions></toast>";
    const std::wstring hero = wide(server.url("/hero.png?v=1&amp;s=2", "images.varnex.com"));

    startNotifier(request(before + hero + after));

    ASSERT_TRUE(received.waitFor(L"tova.showToast.Success"));
    const auto toast = shownToast();
    ASSERT_NE(toast.id, 0u);
    // Byte for byte but the hero image's source; the address too long for a URL stays as it was.
    EXPECT_EQ(toast.xml, before + kImageFolder + L"\\hero.png" + after);
    EXPECT_EQ(imageFile("hero.png"), "hero image");
    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET /hero.png?v=1&s=2 HTTP/1.1"});

    const auto click = wincompat::testing::notifications::clickToast(toast.id, {});
    ASSERT_EQ(click.result, S_OK) << std::string(click.message.begin(), click.message.end());

    ASSERT_TRUE(received.waitFor(L"product.renew"));
    for (const auto& message : received.all()) {
        if (message[0] == L"product.renew") {
            EXPECT_EQ(message[1], L"Product");
            EXPECT_EQ(message[2], L"https://www.varnex.com/renew&clientid=C&clicksrc=btn");
        }
    }
    // The activation ends the notifier's wait.
    EXPECT_EQ(notifierExitCode(), 0u);
}

} // namespace
