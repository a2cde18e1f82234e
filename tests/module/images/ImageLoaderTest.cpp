// The image loader against a scripted WinInet wrapper: which addresses are rewritten, which files are
// written, and what each failure does.
#include "module/Common/ImageLoader.h"

#include "MockWinInetAPI.h"
#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Dravik::ImageLoader;
using ETWLogging::LOG_LEVEL_ERROR;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using tova::test::LogCapture;
using tova::test::MockWinInetAPI;

const std::wstring kFolder = L"C:\\ProgramData\\Varnex\\TovaModule\\Img";
HINTERNET const kSession = reinterpret_cast<HINTERNET>(0x1000);

// A scripted network and disk: bodies by URL, files by path, and every call in order.
class ScriptedWinInet {
public:
    ScriptedWinInet() : api(std::make_shared<NiceMock<MockWinInetAPI>>()) {
        ON_CALL(*api, createDirectoryTree(_)).WillByDefault([this](LPCWSTR path) {
            calls.push_back(L"mkdir " + std::wstring(path));
            return true;
        });
        ON_CALL(*api, internetOpen(_, _, _, _, _))
            .WillByDefault([this](LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
                calls.push_back(L"session " + std::wstring(agent) + L" " + std::to_wstring(access) + L" " +
                                (proxy ? L"proxy" : L"-") + L" " + (bypass ? L"bypass" : L"-") + L" " +
                                std::to_wstring(flags));
                return sessionResult;
            });
        ON_CALL(*api, internetOpenUrl(_, _, _, _, _, _))
            .WillByDefault([this](HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD length, DWORD flags,
                                  DWORD_PTR context) -> HINTERNET {
                EXPECT_EQ(session, kSession);
                EXPECT_EQ(headers, nullptr);
                EXPECT_EQ(length, 0u);
                EXPECT_EQ(flags, 0x04000000u);
                EXPECT_EQ(context, 0u);
                calls.push_back(L"open " + std::wstring(url));
                auto it = bodies.find(url);
                if (it == bodies.end()) {
                    lastError = 12029;
                    return nullptr;
                }
                open.push_back({url, 0});
                return reinterpret_cast<HINTERNET>(0x2000 + open.size());
            });
        ON_CALL(*api, internetReadFile(_, _, _, _))
            .WillByDefault([this](HINTERNET file, LPVOID buffer, DWORD size, LPDWORD got) -> BOOL {
                EXPECT_EQ(size, 2096u);
                auto& [url, offset] = open.at(reinterpret_cast<size_t>(file) - 0x2001);
                const std::string& body = bodies.at(url);
                if (failReadAt.count(url) && offset >= failReadAt[url]) {
                    *got = 0;
                    return FALSE;
                }
                *got = static_cast<DWORD>(std::min<size_t>(size, body.size() - offset));
                body.copy(static_cast<char*>(buffer), *got, offset);
                offset += *got;
                return TRUE;
            });
        ON_CALL(*api, internetCloseHandle(_)).WillByDefault([this](HINTERNET handle) {
            calls.push_back(handle == kSession ? L"close session" : L"close url");
            return TRUE;
        });
        ON_CALL(*api, openFile(_, _, _)).WillByDefault([this](FILE** file, LPCWSTR path, LPCWSTR mode) {
            EXPECT_EQ(std::wstring(mode), L"w+b");
            calls.push_back(L"create " + std::wstring(path));
            if (openError != 0)
                return openError;
            paths.push_back(path);
            files[path].clear();
            *file = reinterpret_cast<FILE*>(0x3000 + paths.size());
            return 0;
        });
        ON_CALL(*api, writeFile(_, _, _, _))
            .WillByDefault([this](const void* buffer, size_t size, size_t count, FILE* file) -> size_t {
                EXPECT_EQ(size, 1u);
                const std::wstring& path = paths.at(reinterpret_cast<size_t>(file) - 0x3001);
                const size_t written = std::min(count, writeLimit);
                files[path].append(static_cast<const char*>(buffer), written);
                return written;
            });
        ON_CALL(*api, closeFile(_)).WillByDefault([this](FILE*) {
            calls.push_back(L"close file");
            return 0;
        });
        ON_CALL(*api, getLastError()).WillByDefault([this] { return lastError; });
    }

    std::shared_ptr<NiceMock<MockWinInetAPI>> api;
    HINTERNET sessionResult = kSession;
    std::map<std::wstring, std::string> bodies;
    std::map<std::wstring, size_t> failReadAt;
    std::vector<std::pair<std::wstring, size_t>> open;
    std::vector<std::wstring> paths;
    std::map<std::wstring, std::string> files;
    std::vector<std::wstring> calls;
    errno_t openError = 0;
    size_t writeLimit = static_cast<size_t>(-1);
    DWORD lastError = 0;
};

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }
    std::vector<tova::test::LogRecord> logs() { return LogCapture::install().take(); }

    ScriptedWinInet net;
    ImageLoader loader{net.api};
};

TEST_F(ImageLoaderTest, AddressesOfTheImageServerBecomeLocalPaths) {
    const struct {
        std::wstring xml;
        std::wstring expected;
        std::vector<std::wstring> urls;
    } cases[] = {
        {L"<toast><visual/></toast>", L"<toast><visual/></toast>", {}},
        // Two images in order, the text around and between them kept.
        {L"<image src=\"https://images.varnex.com/a/b/one.png\"/><text>x</text>"
         L"<image src='https://cdn.varnex.com/two.jpg'/>",
         L"<image src=\"" + kFolder + L"\\one.png\"/><text>x</text><image src='" + kFolder + L"\\two.jpg'/>",
         {L"https://images.varnex.com/a/b/one.png", L"https://cdn.varnex.com/two.jpg"}},
        // A query string is part of the file name.
        {L"src=\"https://images.varnex.com/img/logo.png?v=2&amp;s=1\"",
         L"src=\"" + kFolder + L"\\logo.png?v=2&amp;s=1\"",
         {L"https://images.varnex.com/img/logo.png?v=2&amp;s=1"}},
        // The same address twice is handled twice.
        {L"https://images.varnex.com/a.png https://images.varnex.com/a.png",
         kFolder + L"\\a.png " + kFolder + L"\\a.png",
         {L"https://images.varnex.com/a.png", L"https://images.varnex.com/a.png"}},
        // Other hosts, plain http, and the bare domain stay as they are.
        {L"https://example.com/a.png http://images.varnex.com/b.png https://varnex.com/c.png "
         L"https://images.varnex.com",
         L"https://example.com/a.png http://images.varnex.com/b.png https://varnex.com/c.png "
         L"https://images.varnex.com",
         {}},
        // The domain's dot stands for any character.
        {L"x https://images.varnex-com/d.png",
         L"x " + kFolder + L"\\d.png",
         {L"https://images.varnex-com/d.png"}},
    };
    for (const auto& c : cases) {
        std::wstring xml = c.xml;
        ImageLoader::ImageList images;
        EXPECT_TRUE(loader.findAndReplaceUrlIn(xml, images));
        EXPECT_EQ(xml, c.expected);
        ASSERT_EQ(images.size(), c.urls.size()) << c.xml;
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].first, c.urls[i]);
            EXPECT_EQ(images[i].second,
                      kFolder + L"\\" + c.urls[i].substr(c.urls[i].find_last_of(L"/\\") + 1));
        }
    }
}

TEST_F(ImageLoaderTest, ImagesAreDownloadedInOrderOverOneSession) {
    net.bodies[L"https://images.varnex.com/one.png"] = std::string(5000, '1');
    net.bodies[L"https://images.varnex.com/two.png"] = "2";
    std::wstring xml =
        L"<a src=\"https://images.varnex.com/one.png\"/><b src=\"https://images.varnex.com/two.png\"/>";
    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, L"<a src=\"" + kFolder + L"\\one.png\"/><b src=\"" + kFolder + L"\\two.png\"/>");
    EXPECT_EQ(net.calls, (std::vector<std::wstring>{
                             L"mkdir " + kFolder,
                             L"session Varnex 0 - - 0",
                             L"open https://images.varnex.com/one.png",
                             L"create " + kFolder + L"\\one.png",
                             L"close file",
                             L"close url",
                             L"open https://images.varnex.com/two.png",
                             L"create " + kFolder + L"\\two.png",
                             L"close file",
                             L"close url",
                             L"close session",
                         }));
    EXPECT_EQ(net.files[kFolder + L"\\one.png"], std::string(5000, '1'));
    EXPECT_EQ(net.files[kFolder + L"\\two.png"], "2");
    EXPECT_TRUE(logs().empty());
}

TEST_F(ImageLoaderTest, XmlWithoutImagesStillOpensAndClosesASession) {
    std::wstring xml = L"<toast><visual><binding template=\"ToastGeneric\"/></visual></toast>";
    const std::wstring original = xml;
    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, original);
    EXPECT_EQ(net.calls,
              (std::vector<std::wstring>{L"mkdir " + kFolder, L"session Varnex 0 - - 0", L"close session"}));
}

TEST_F(ImageLoaderTest, EmptyXmlIsRefused) {
    std::wstring xml;
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_TRUE(net.calls.empty());
    const auto lines = logs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[0].text, L"XML string is empty. Failed to load image.");
    EXPECT_EQ(lines[0].file, L"ImageLoader.cpp");
    EXPECT_EQ(lines[0].function, L"Dravik::ImageLoader::getXMLWithLocalImg");
}

TEST_F(ImageLoaderTest, FolderThatCannotBeMadeLeavesTheXmlAlone) {
    EXPECT_CALL(*net.api, createDirectoryTree(_)).WillOnce(Return(false));
    EXPECT_CALL(*net.api, internetOpen(_, _, _, _, _)).Times(0);
    std::wstring xml = L"<image src=\"https://images.varnex.com/a.png\"/>";
    const std::wstring original = xml;
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, original);
    EXPECT_TRUE(logs().empty());
}

TEST_F(ImageLoaderTest, SessionThatCannotBeOpened) {
    net.sessionResult = nullptr;
    net.lastError = 12007;
    std::wstring xml = L"<image src=\"https://images.varnex.com/a.png\"/>";
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, L"<image src=\"" + kFolder + L"\\a.png\"/>");
    EXPECT_EQ(net.calls.back(), L"session Varnex 0 - - 0");
    EXPECT_TRUE(LogCapture::contains(logs(), LOG_LEVEL_ERROR, L"Failed to open internet. Error: 12007"));
}

TEST_F(ImageLoaderTest, UnreachableImageFailsAloneAndTheOthersAreDownloaded) {
    net.bodies[L"https://images.varnex.com/b.png"] = "bee";
    std::wstring xml = L"https://images.varnex.com/a.png https://images.varnex.com/b.png";
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, kFolder + L"\\a.png " + kFolder + L"\\b.png");
    EXPECT_EQ(net.files.count(kFolder + L"\\a.png"), 0u);
    EXPECT_EQ(net.files[kFolder + L"\\b.png"], "bee");
    EXPECT_EQ(net.calls.back(), L"close session");
    EXPECT_TRUE(
        LogCapture::contains(logs(), LOG_LEVEL_ERROR,
                             L"Failed to open internet url https://images.varnex.com/a.png. Error: 12029"));
}

TEST_F(ImageLoaderTest, FileThatCannotBeCreatedClosesTheUrl) {
    net.bodies[L"https://images.varnex.com/a.png"] = "data";
    net.openError = 13;
    net.lastError = 5;
    EXPECT_FALSE(loader.downloadImage(L"https://images.varnex.com/a.png", kFolder + L"\\a.png", kSession));
    EXPECT_EQ(net.calls.back(), L"close url");
    EXPECT_TRUE(LogCapture::contains(logs(), LOG_LEVEL_ERROR, L"Failed to open file. Returns 13 Error: 5"));
}

TEST_F(ImageLoaderTest, WriteFailuresStopTheDownload) {
    net.bodies[L"https://images.varnex.com/a.png"] = std::string(5000, 'z');
    // Nothing written, and part of a piece written: both lose image data.
    for (size_t limit : {size_t{0}, size_t{100}}) {
        net.calls.clear();
        net.writeLimit = limit;
        EXPECT_FALSE(
            loader.downloadImage(L"https://images.varnex.com/a.png", kFolder + L"\\a.png", kSession));
        EXPECT_EQ(net.calls, (std::vector<std::wstring>{L"open https://images.varnex.com/a.png",
                                                        L"create " + kFolder + L"\\a.png", L"close file",
                                                        L"close url"}));
        EXPECT_TRUE(LogCapture::contains(
            logs(), LOG_LEVEL_ERROR,
            L"Failed to write downloaded image data to disk for url https://images.varnex.com/a.png."));
    }
}

TEST_F(ImageLoaderTest, FailingReadEndsTheImageLikeTheEndOfData) {
    net.bodies[L"https://images.varnex.com/a.png"] = std::string(5000, 'r');
    net.failReadAt[L"https://images.varnex.com/a.png"] = 4192;
    EXPECT_TRUE(loader.downloadImage(L"https://images.varnex.com/a.png", kFolder + L"\\a.png", kSession));
    EXPECT_EQ(net.files[kFolder + L"\\a.png"], std::string(4192, 'r'));
    EXPECT_EQ(net.calls.back(), L"close url");
}

} // namespace
