// The image loader over the real WinInet stand-in: images come from a local HTTPS server that the machine's
// hosts file names "images.varnex.com", trusted through the test authority.
#include "module/Common/ImageLoader.h"

#include "https/ConnectProxy.h"
#include "https/HttpsServer.h"
#include "logging/LogCapture.h"
#include "test_machine.h"

#include "wincompat/wininet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Dravik::ImageLoader;
using tova::test::ConnectProxy;
using tova::test::HttpsServer;
using tova::test::LogCapture;

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Where the loader stores the images, on the machine's disk.
const std::filesystem::path kImageFolder =
    tova::test::testMachineRoot() / "drive_c/ProgramData/Varnex/TovaModule/Img";

// The content of a downloaded image, read from the machine's disk; "<missing>" when there is no file.
std::string imageFile(const std::string& name) {
    std::ifstream file(kImageFolder / name, std::ios::binary);
    if (!file)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ImageDownload : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::install().take();
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        ::setenv("WINCOMPAT_WININET_EXTRA_CA", HttpsServer::authorityFile().c_str(), 1);
        tova::test::writeHostsFile();
    }
    // The tests of the program share one machine: the images a test downloaded go with it.
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(kImageFolder, error);
        EXPECT_FALSE(error) << error.message();
    }

    HttpsServer server;
    ImageLoader loader; // with the real WinInet wrapper
};

TEST_F(ImageDownload, ImagesAreStoredAndTheXmlPointsAtThem) {
    server.setResponse("/toast/hero.png", {200, std::string("\x89PNG\0hero", 9)});
    server.setResponse("/toast/logo.png", {200, "logo"});
    const std::string hero = server.url("/toast/hero.png", "images.varnex.com");
    const std::string logo = server.url("/toast/logo.png", "images.varnex.com");
    std::wstring xml = L"<toast><visual><binding template=\"ToastGeneric\"><image placement=\"hero\" src=\"" +
                       wide(hero) + L"\"/><image src=\"" + wide(logo) + L"\"/></binding></visual></toast>";

    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));

    const std::wstring folder = L"C:\\ProgramData\\Varnex\\TovaModule\\Img\\";
    EXPECT_EQ(xml, L"<toast><visual><binding template=\"ToastGeneric\"><image placement=\"hero\" src=\"" +
                       folder + L"hero.png\"/><image src=\"" + folder +
                       L"logo.png\"/></binding></visual></toast>");
    EXPECT_EQ(imageFile("hero.png"), std::string("\x89PNG\0hero", 9));
    EXPECT_EQ(imageFile("logo.png"), "logo");
    EXPECT_EQ(server.requestLines(),
              (std::vector<std::string>{"GET /toast/hero.png HTTP/1.1", "GET /toast/logo.png HTTP/1.1"}));
    EXPECT_EQ(server.userAgents(), (std::vector<std::string>{"Varnex", "Varnex"}));
}

// The address's references are decoded for the request; the file takes the last path segment without the
// query, and the XML names that file.
TEST_F(ImageDownload, AddressWithAQueryStringGivesTheImageWithoutTheQueryInItsName) {
    server.setResponse("/logo.png?v=3&s=1", {200, "logo"});
    std::wstring xml =
        L"<image src=\"" + wide(server.url("/logo.png?v=3&amp;s=1", "images.varnex.com")) + L"\"/>";

    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));

    EXPECT_EQ(xml, L"<image src=\"C:\\ProgramData\\Varnex\\TovaModule\\Img\\logo.png\"/>");
    EXPECT_EQ(imageFile("logo.png"), "logo");
    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET /logo.png?v=3&s=1 HTTP/1.1"});
}

TEST_F(ImageDownload, ErrorPageIsNotStoredAsTheImage) {
    std::wstring xml = L"<image src=\"" + wide(server.url("/gone.png", "images.varnex.com")) + L"\"/>";
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(imageFile("gone.png"), "<missing>");
    EXPECT_TRUE(
        LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_ERROR, L"HTTP status: 404"));
}

TEST_F(ImageDownload, ConnectionDroppedHalfWayLeavesNoCutFile) {
    server.setResponse("/cut.png", {200, std::string(100000, 'c'), 30000});
    std::wstring xml = L"<image src=\"" + wide(server.url("/cut.png", "images.varnex.com")) + L"\"/>";
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(imageFile("cut.png"), "<missing>");
    EXPECT_TRUE(LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"Failed to read image data for url "));
}

TEST_F(ImageDownload, UnreachableImageIsLoggedAndTheNextOneStillComes) {
    server.setResponse("/b.png", {200, "bee"});
    const std::string unreachable =
        "https://images.varnex.com:" + std::to_string(tova::test::closedPort()) + "/a.png";
    std::wstring xml = L"<image src=\"" + wide(unreachable) + L"\"/><image src=\"" +
                       wide(server.url("/b.png", "images.varnex.com")) + L"\"/>";

    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));

    EXPECT_EQ(xml, L"<image src=\"C:\\ProgramData\\Varnex\\TovaModule\\Img\\a.png\"/>"
                   L"<image src=\"C:\\ProgramData\\Varnex\\TovaModule\\Img\\b.png\"/>");
    EXPECT_EQ(imageFile("a.png"), "<missing>");
    EXPECT_EQ(imageFile("b.png"), "bee");
    EXPECT_TRUE(
        LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_ERROR,
                             L"Failed to open internet url " + wide(unreachable) + L". Error: 12029"));
}

TEST_F(ImageDownload, ImageServerWithAnUntrustedCertificateGivesNoFile) {
    HttpsServer impostor(HttpsServer::Trust::Unknown);
    impostor.setResponse("/a.png", {200, "fake"});
    std::wstring xml = L"<image src=\"" + wide(impostor.url("/a.png", "images.varnex.com")) + L"\"/>";
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(imageFile("a.png"), "<missing>");
    EXPECT_TRUE(impostor.requestLines().empty());
}

TEST_F(ImageDownload, LaterDownloadOverwritesTheFile) {
    server.setResponse("/a.png", {200, std::string(10000, 'a')});
    std::wstring xml = L"<image src=\"" + wide(server.url("/a.png", "images.varnex.com")) + L"\"/>";
    std::wstring again = xml;
    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));
    server.setResponse("/a.png", {200, "short"});
    EXPECT_TRUE(loader.getXMLWithLocalImg(again));
    EXPECT_EQ(imageFile("a.png"), "short");
}

// The image server and a server standing in for any other host, reached through a proxy under the names
// and ports the addresses give (443 when they give none), as on the real network. The proxy records every
// host a download asked for.
class ImageAddressesOnTheNetwork : public ImageDownload {
protected:
    void SetUp() override {
        ImageDownload::SetUp();
        for (const char* name : {"no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        ::setenv("https_proxy", proxy.url().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("https_proxy"); }

    // Asserts that the image with this src was left as it is and that nothing at all was requested.
    void expectNeverRequested(const std::wstring& src) {
        std::wstring xml = L"<image src=\"" + src + L"\"/>";
        const std::wstring original = xml;
        EXPECT_TRUE(loader.getXMLWithLocalImg(xml));
        EXPECT_EQ(xml, original);
        EXPECT_TRUE(proxy.targets().empty());
        EXPECT_TRUE(imageServer.requestLines().empty());
        EXPECT_TRUE(otherServer.requestLines().empty());
        EXPECT_EQ(imageFile("x.png"), "<missing>");
    }

    HttpsServer imageServer{HttpsServer::Trust::TestAuthority,
                            {"varnex.com", "cdn.varnex.com", "a.b.images.varnex.com"}};
    HttpsServer otherServer{HttpsServer::Trust::TestAuthority, {"evil.example"}};
    ConnectProxy proxy{{
        {"images.varnex.com:443", imageServer.port()},
        {"images.varnex.com:8443", imageServer.port()},
        {"varnex.com:443", imageServer.port()},
        {"cdn.varnex.com:443", imageServer.port()},
        {"a.b.images.varnex.com:443", imageServer.port()},
        {"evil.example:443", otherServer.port()},
        {"evil.example:8443", otherServer.port()},
    }};
};

TEST_F(ImageAddressesOnTheNetwork, AddressesThatHideAnotherHostAreNeverRequested) {
    imageServer.setResponse("/x.png", {200, "image"});
    otherServer.setResponse("/x.png", {200, "not the image"});
    // As written in the XML; a reference stands for the character it names.
    const std::wstring forms[] = {
        // A backslash before "@": the host check and the download must not read two different hosts.
        L"https://images.varnex.com\\@evil.example/x.png",
        L"https://images.varnex.com:443\\@evil.example/x.png",
        L"https://images.varnex.com\\@evil.example:8443/x.png",
        L"https://images.varnex.com&#92;@evil.example/x.png",
        L"https://images.varnex.com&#x5C;@evil.example/x.png",
        L"https://images.varnex.com&#x5c;&#64;evil.example/x.png",
        L"https://images.varnex.com\\&#x40;evil.example/x.png",
        L"https://images.varnex.com&#92;:8443&#64;evil.example/x.png",
        // User information, plain or as references.
        L"https://images.varnex.com@evil.example/x.png",
        L"https://images.varnex.com:443@evil.example/x.png",
        L"https://images.varnex.com&#64;evil.example/x.png",
        L"https://user:secret@images.varnex.com/x.png",
        L"https://evil.example\\@images.varnex.com/x.png",
        // "?" and "#" before the path.
        L"https://images.varnex.com?@evil.example/x.png",
        L"https://images.varnex.com#@evil.example/x.png",
        // Percent forms before the path.
        L"https://images.varnex.com%40evil.example/x.png",
        L"https://images.varnex.com%5C@evil.example/x.png",
        L"https://images.varnex.com%5c%40evil.example/x.png",
        L"https://images.varnex%2Ecom/x.png",
        // Blanks and control characters.
        L"https://images.varnex.com @evil.example/x.png",
        L"https://images.varnex.com&#9;@evil.example/x.png",
        L"https://images.varnex.com&#xA;@evil.example/x.png",
        L"https://images.varnex.com&#x7F;@evil.example/x.png",
        // Ports that are no port.
        L"https://images.varnex.com:0/x.png",
        L"https://images.varnex.com:70000/x.png",
    };
    for (const std::wstring& src : forms) {
        SCOPED_TRACE(src);
        expectNeverRequested(src);
    }

    // The rig sees such an address when the loader's check is left out: the stand-in itself, asked for it,
    // downloads from the other host.
    HINTERNET session = InternetOpenW(L"Varnex", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET file =
        InternetOpenUrlW(session, L"https://images.varnex.com\\@evil.example/x.png", nullptr, 0, 0, 0);
    EXPECT_NE(file, nullptr);
    InternetCloseHandle(file);
    InternetCloseHandle(session);
    EXPECT_EQ(proxy.targets(), std::vector<std::string>{"evil.example:443"});
    EXPECT_EQ(otherServer.requestLines(), std::vector<std::string>{"GET /x.png HTTP/1.1"});
}

TEST_F(ImageAddressesOnTheNetwork, TheImageServerAndItsSubdomainsAreStillFetched) {
    const struct {
        std::wstring host;  // as written in the address
        std::string target; // what the download connects to
    } cases[] = {
        {L"images.varnex.com", "images.varnex.com:443"},
        {L"varnex.com", "varnex.com:443"},
        {L"cdn.varnex.com", "cdn.varnex.com:443"},
        {L"a.b.images.varnex.com", "a.b.images.varnex.com:443"},
        {L"IMAGES.Varnex.com:8443", "IMAGES.Varnex.com:8443"},
        {L"cdn.varnex.com:443", "cdn.varnex.com:443"},
    };
    std::vector<std::string> targets;
    std::vector<std::string> requests;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].host);
        const std::string name = "image" + std::to_string(i) + ".png";
        imageServer.setResponse("/toast/" + name, {200, "image " + std::to_string(i)});
        std::wstring xml = L"<image src=\"https://" + cases[i].host + L"/toast/" + wide(name) + L"\"/>";

        EXPECT_TRUE(loader.getXMLWithLocalImg(xml));

        EXPECT_EQ(xml, L"<image src=\"C:\\ProgramData\\Varnex\\TovaModule\\Img\\" + wide(name) + L"\"/>");
        EXPECT_EQ(imageFile(name), "image " + std::to_string(i));
        targets.push_back(cases[i].target);
        requests.push_back("GET /toast/" + name + " HTTP/1.1");
        EXPECT_EQ(proxy.targets(), targets);
        EXPECT_EQ(imageServer.requestLines(), requests);
    }
    EXPECT_TRUE(otherServer.requestLines().empty());
}

// The form as it was reported, straight to both servers (no proxy): the machine's hosts file names both
// hosts, and the address names each server's port.
TEST_F(ImageDownload, TheReportedAddressReachesNeitherServer) {
    tova::test::writeHostsFile({"images.varnex.com", "evil.example"});
    HttpsServer other(HttpsServer::Trust::TestAuthority, {"evil.example"});
    server.setResponse("/x.png", {200, "image"});
    other.setResponse("/x.png", {200, "not the image"});
    const std::wstring image = L"images.varnex.com:" + std::to_wstring(server.port());
    const std::wstring evil = L"evil.example:" + std::to_wstring(other.port());
    for (const std::wstring& src :
         {L"https://" + image + L"\\@" + evil + L"/x.png", L"https://" + image + L"&#92;@" + evil + L"/x.png",
          L"https://" + image + L"&#x5C;&#64;" + evil + L"/x.png"}) {
        std::wstring xml = L"<image src=\"" + src + L"\"/>";
        EXPECT_TRUE(loader.getXMLWithLocalImg(xml));
        EXPECT_EQ(xml, L"<image src=\"" + src + L"\"/>");
    }
    EXPECT_TRUE(server.requestLines().empty());
    EXPECT_TRUE(other.requestLines().empty());
    EXPECT_EQ(imageFile("x.png"), "<missing>");
}

// A device name gives no file in the image folder: the image is not requested.
TEST_F(ImageDownload, DeviceNamedImagesAreNeitherRequestedNorStored) {
    server.setResponse("/a/COM1", {200, "device"});
    server.setResponse("/a/NUL.png", {200, "device"});
    server.setResponse("/a/console.png", {200, "console"});
    std::wstring xml;
    for (const char* path : {"/a/COM1", "/a/NUL.png", "/a/console.png"})
        xml += L"<image src=\"" + wide(server.url(path, "images.varnex.com")) + L"\"/>";

    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));

    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET /a/console.png HTTP/1.1"});
    EXPECT_EQ(imageFile("COM1"), "<missing>");
    EXPECT_EQ(imageFile("NUL.png"), "<missing>");
    EXPECT_EQ(imageFile("console.png"), "console");
}

} // namespace
