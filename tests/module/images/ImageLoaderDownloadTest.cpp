// The image loader over the real WinInet stand-in: images come from a local HTTPS server that the machine's
// hosts file names "images.varnex.com", trusted through the test authority.
#include "module/Common/ImageLoader.h"

#include "https/HttpsServer.h"
#include "logging/LogCapture.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Dravik::ImageLoader;
using tova::test::HttpsServer;
using tova::test::LogCapture;

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The content of a downloaded image, read from the machine's disk; "<missing>" when there is no file.
std::string imageFile(const std::string& name) {
    std::ifstream file(tova::test::testMachineRoot() / "drive_c/ProgramData/Varnex/TovaModule/Img" / name,
                       std::ios::binary);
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

} // namespace
