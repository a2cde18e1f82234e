// The image loader against a scripted WinInet wrapper: which addresses are taken, what the XML becomes,
// which files are written, and what each failure leaves behind.
#include "module/Common/ImageLoader.h"
#include "module/Common/ImageLoaderAddress.h"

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
using ETWLogging::LOG_LEVEL_WARNING;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using tova::test::LogCapture;
using tova::test::MockWinInetAPI;

const std::wstring kFolder = L"C:\\ProgramData\\Varnex\\TovaModule\\Img";
HINTERNET const kSession = reinterpret_cast<HINTERNET>(0x1000);

std::wstring image(const std::wstring& src) {
    return L"<image src=\"" + src + L"\"/>";
}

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
                    lastError = 12030;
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
            return closeResult;
        });
        ON_CALL(*api, getLastError()).WillByDefault([this] { return lastError; });
        ON_CALL(*api, httpQueryInfo(_, _, _, _, _))
            .WillByDefault([this](HINTERNET file, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index) {
                EXPECT_EQ(level, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER);
                EXPECT_EQ(*length, sizeof(DWORD));
                EXPECT_EQ(index, nullptr);
                const std::wstring& url = open.at(reinterpret_cast<size_t>(file) - 0x2001).first;
                calls.push_back(L"status " + url);
                if (statusFails) {
                    lastError = 12150;
                    return FALSE;
                }
                const DWORD status = statuses.count(url) ? statuses[url] : 200;
                *static_cast<DWORD*>(buffer) = status;
                return TRUE;
            });
        ON_CALL(*api, deleteFile(_)).WillByDefault([this](LPCWSTR path) {
            calls.push_back(L"delete " + std::wstring(path));
            return files.erase(path) == 1 ? TRUE : FALSE;
        });
    }

    std::shared_ptr<NiceMock<MockWinInetAPI>> api;
    HINTERNET sessionResult = kSession;
    std::map<std::wstring, std::string> bodies;
    std::map<std::wstring, size_t> failReadAt;
    std::map<std::wstring, DWORD> statuses;
    bool statusFails = false;
    int closeResult = 0;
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

    // The XML after the loader rewrote it, and the URLs it asked for.
    std::wstring rewrite(std::wstring xml, std::vector<std::wstring>* urls = nullptr) {
        ImageLoader::ImageList images;
        EXPECT_TRUE(loader.findAndReplaceUrlIn(xml, images));
        if (urls != nullptr) {
            for (const auto& [url, path] : images)
                urls->push_back(url);
        }
        return xml;
    }

    ScriptedWinInet net;
    ImageLoader loader{net.api};
};

TEST_F(ImageLoaderTest, OnlyHttpsAddressesOnTheImageServerOrItsSubdomainsAreTaken) {
    const struct {
        std::wstring src; // as written in the XML
        bool taken;
    } cases[] = {
        {L"https://varnex.com/a.png", true},
        {L"https://images.varnex.com/a.png", true},
        {L"https://cdn.eu.images.varnex.com/a.png", true},
        {L"https://IMAGES.Varnex.COM/a.png", true},
        {L"HTTPS://images.varnex.com/a.png", true},
        {L"https://images.varnex.com:8443/a.png", true},
        {L"https://cdn.varnex.com:1/a.png", true},
        {L"https://cdn.varnex.com:65535/a.png", true},
        {L"https://images.varnex.com/a.png?u=x@y\\z%40", true},
        // Lookalike hosts.
        {L"https://evilvarnex.com/a.png", false},
        {L"https://images.varnex.com.attacker.net/a.png", false},
        {L"https://images.varnex-com/a.png", false},
        {L"https://imagesxvarnexycom/a.png", false},
        {L"https://varnex.com./a.png", false},
        {L"https://images..varnex.com/a.png", false},
        // The domain only in the path, query or fragment.
        {L"https://attacker.example/varnex.com/evil.png", false},
        {L"https://attacker.example/?u=https://images.varnex.com/a.png", false},
        {L"https://attacker.example#images.varnex.com/a.png", false},
        // User information that hides the real host, or names the image server as a user.
        {L"https://images.varnex.com@attacker.example/a.png", false},
        {L"https://images.varnex.com:443@attacker.example/a.png", false},
        {L"https://user@images.varnex.com/a.png", false},
        {L"https://user:pass@images.varnex.com:443/a.png", false},
        {L"https://@images.varnex.com/a.png", false},
        // A backslash before the path, written out or as an XML reference, with "@" and with a port.
        {L"https://images.varnex.com\\@evil.example/x.png", false},
        {L"https://images.varnex.com:443\\@evil.example/x.png", false},
        {L"https://images.varnex.com\\:443@evil.example/x.png", false},
        {L"https://images.varnex.com&#92;@evil.example/x.png", false},
        {L"https://images.varnex.com&#x5C;@evil.example/x.png", false},
        {L"https://images.varnex.com&#x5c;&#64;evil.example/x.png", false},
        {L"https://images.varnex.com&#92;&#x40;evil.example:443/x.png", false},
        {L"https://images.varnex.com&#64;evil.example/x.png", false},
        {L"https://attacker.example\\@images.varnex.com/a.png", false},
        {L"https://attacker.example\\.varnex.com/a.png", false},
        {L"https://images.varnex.com\\x.png", false},
        // "?" or "#" before the path, which readers may or may not take as the end of the host.
        {L"https://images.varnex.com?@evil.example/x.png", false},
        {L"https://images.varnex.com#@evil.example/x.png", false},
        {L"https://images.varnex.com&#35;@evil.example/x.png", false},
        // Percent escapes before the path.
        {L"https://images.varnex.com%40evil.example/x.png", false},
        {L"https://images.varnex.com%5C@evil.example/x.png", false},
        {L"https://images.varnex.com%5c%40evil.example/x.png", false},
        {L"https://images.varnex%2ecom/a.png", false},
        {L"https://%69mages.varnex.com/a.png", false},
        {L"https://images.varnex.com:%34%34%33/a.png", false},
        // Blanks and control characters, written out or as references.
        {L"https://images.varnex.com /a.png", false},
        {L"https://images.varnex.com&#32;@evil.example/a.png", false},
        {L"https://images.varnex.com&#9;@evil.example/a.png", false},
        {L"https://images.varnex.com&#xA;.evil.example/a.png", false},
        {L"https://images.varnex.com&#xD;/a.png", false},
        {L"https://images.varnex.com&#x7F;/a.png", false},
        {L"https://images.varnex.com&#xA0;/a.png", false},
        {L"https://images.varnex.com/a&#9;b.png", false},
        // Ports that are no port.
        {L"https://images.varnex.com:x/a.png", false},
        {L"https://images.varnex.com:/a.png", false},
        {L"https://images.varnex.com:0/a.png", false},
        {L"https://images.varnex.com:65536/a.png", false},
        {L"https://images.varnex.com:443:443/a.png", false},
        {L"https://images.varnex.com:+443/a.png", false},
        // Other schemes, no path, other hosts.
        {L"http://images.varnex.com/a.png", false},
        {L"ftp://images.varnex.com/a.png", false},
        {L"//images.varnex.com/a.png", false},
        {L"https:images.varnex.com/a.png", false},
        {L"https://images.varnex.com/a b.png", false},
        {L"https://images.varnex.com?a.png", false},
        {L"https://example.com/a.png", false},
        {L"ms-appx:///images/a.png", false},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> urls;
        const std::wstring xml = rewrite(image(c.src), &urls);
        if (c.taken) {
            EXPECT_EQ(xml, image(kFolder + L"\\a.png")) << c.src;
            EXPECT_EQ(urls, std::vector<std::wstring>{c.src});
        } else {
            EXPECT_EQ(xml, image(c.src)) << c.src;
            EXPECT_TRUE(urls.empty()) << c.src;
        }
    }
}

TEST_F(ImageLoaderTest, AddressesOutsideImageSourcesStayByteForByte) {
    // A launch attribute and a protocol action that hold image-server addresses with encoded parameters,
    // the address in text, in another attribute of an image, in a comment and in CDATA: none is an image.
    const std::wstring xml =
        L"<toast launch=\"{&quot;url&quot;:&quot;https://www.varnex.com/renew&amp;clientid=C&amp;"
        L"clicksrc=btn&quot;}\">"
        L"<visual><binding template=\"ToastGeneric\">"
        L"<text>See https://images.varnex.com/t.png</text>"
        L"<image alt=\"https://images.varnex.com/alt.png\" src=\"https://images.varnex.com/hero.png\" "
        L"placement='hero'/>"
        L"<!-- <image src=\"https://images.varnex.com/comment.png\"/> -->"
        L"<text><![CDATA[<image src=\"https://images.varnex.com/cdata.png\"/>]]></text>"
        L"<img src=\"https://images.varnex.com/img.png\"/>"
        L"</binding></visual>"
        L"<actions><action content=\"Renew\" activationType=\"protocol\" "
        L"arguments=\"https://www.varnex.com/renew?clientid=C&amp;clicksrc=btn\"/></actions></toast>";
    std::vector<std::wstring> urls;
    std::wstring expected = xml;
    const std::wstring hero = L"src=\"https://images.varnex.com/hero.png\"";
    expected.replace(expected.find(hero), hero.size(), L"src=\"" + kFolder + L"\\hero.png\"");

    EXPECT_EQ(rewrite(xml, &urls), expected);
    EXPECT_EQ(urls, std::vector<std::wstring>{L"https://images.varnex.com/hero.png"});
}

TEST_F(ImageLoaderTest, ImagesAreReplacedInOrderAndTheTextAroundIsKept) {
    std::vector<std::wstring> urls;
    EXPECT_EQ(rewrite(L"<image src=\"https://images.varnex.com/a/b/one.png\"/><text>x</text>"
                      L"<image placement='appLogoOverride' src='https://cdn.varnex.com/two.jpg'/>"
                      L"<image src=\"https://images.varnex.com/one.png\"/>",
                      &urls),
              L"<image src=\"" + kFolder +
                  L"\\one.png\"/><text>x</text><image placement='appLogoOverride' src='" + kFolder +
                  L"\\two.jpg'/><image src=\"" + kFolder + L"\\one.png\"/>");
    EXPECT_EQ(urls, (std::vector<std::wstring>{L"https://images.varnex.com/a/b/one.png",
                                               L"https://cdn.varnex.com/two.jpg",
                                               L"https://images.varnex.com/one.png"}));
}

TEST_F(ImageLoaderTest, AddressesAreDecodedAndFileNamesAreWhatWindowsAllows) {
    const struct {
        std::wstring src;      // as written in the XML
        std::wstring url;      // what is requested (empty: skipped)
        std::wstring fileName; // the local name
    } cases[] = {
        {L"https://images.varnex.com/img/logo.png?v=2&amp;s=1",
         L"https://images.varnex.com/img/logo.png?v=2&s=1", L"logo.png"},
        {L"https://images.varnex.com/logo.png#top", L"https://images.varnex.com/logo.png#top", L"logo.png"},
        {L"https://images.varnex.com/&#97;&#x62;.png", L"https://images.varnex.com/ab.png", L"ab.png"},
        {L"https://images.varnex.com/a:b*c|d&lt;e&gt;f&quot;g.png",
         L"https://images.varnex.com/a:b*c|d<e>f\"g.png", L"a_b_c_d_e_f_g.png"},
        {L"https://images.varnex.com/x\\y.png", L"https://images.varnex.com/x\\y.png", L"y.png"},
        {L"https://images.varnex.com/a&amp;b&apos;c.png", L"https://images.varnex.com/a&b'c.png",
         L"a&amp;b&apos;c.png"},
        // No file name: the address stays and nothing is requested.
        {L"https://images.varnex.com/", L"", L""},
        {L"https://images.varnex.com", L"", L""},
        {L"https://images.varnex.com/img/.", L"", L""},
        {L"https://images.varnex.com/img/..", L"", L""},
        {L"https://images.varnex.com/img/..?x=/a.png", L"", L""},
        // A reference that names no character, or an unknown one: not an address.
        {L"https://images.varnex.com/&#0;.png", L"", L""},
        {L"https://images.varnex.com/&nbsp;.png", L"", L""},
        {L"https://images.varnex.com/a&amp", L"", L""},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> urls;
        const std::wstring xml = rewrite(image(c.src), &urls);
        if (c.url.empty()) {
            EXPECT_EQ(xml, image(c.src)) << c.src;
            EXPECT_TRUE(urls.empty()) << c.src;
        } else {
            EXPECT_EQ(xml, image(kFolder + L"\\" + c.fileName)) << c.src;
            EXPECT_EQ(urls, std::vector<std::wstring>{c.url}) << c.src;
        }
    }
}

TEST_F(ImageLoaderTest, AMillionCharacterAddressIsLeftAloneAndNeverRequested) {
    const std::wstring longOnServer = L"https://images.varnex.com/" + std::wstring(1000000, L'a') + L".png";
    const std::wstring longHost = L"https://" + std::wstring(1000000, L'a') + L".varnex.com/a.png";
    std::wstring xml =
        image(longOnServer) + image(longHost) + L"<image src=\"https://images.varnex.com/ok.png";
    const std::wstring original = xml;
    net.bodies[L"https://images.varnex.com/ok.png"] = "ok";

    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));

    EXPECT_EQ(xml, original); // the last image has no closing quote: no attribute value at all
    EXPECT_EQ(net.calls,
              (std::vector<std::wstring>{L"mkdir " + kFolder, L"session Varnex 0 - - 0", L"close session"}));
}

TEST_F(ImageLoaderTest, ImagesAreDownloadedInOrderOverOneSession) {
    net.bodies[L"https://images.varnex.com/one.png"] = std::string(5000, '1');
    net.bodies[L"https://images.varnex.com/two.png"] = "2";
    std::wstring xml =
        image(L"https://images.varnex.com/one.png") + image(L"https://images.varnex.com/two.png");
    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, image(kFolder + L"\\one.png") + image(kFolder + L"\\two.png"));
    EXPECT_EQ(net.calls, (std::vector<std::wstring>{
                             L"mkdir " + kFolder,
                             L"session Varnex 0 - - 0",
                             L"open https://images.varnex.com/one.png",
                             L"status https://images.varnex.com/one.png",
                             L"create " + kFolder + L"\\one.png",
                             L"close file",
                             L"close url",
                             L"open https://images.varnex.com/two.png",
                             L"status https://images.varnex.com/two.png",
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

TEST_F(ImageLoaderTest, EmptyXmlIsRefusedUnderTheLoadersLogName) {
    std::wstring xml;
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_TRUE(net.calls.empty());
    const auto lines = logs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[0].text, L"XML string is empty. Failed to load image.");
    EXPECT_EQ(lines[0].file, L"ImageLoader");
    EXPECT_EQ(lines[0].function, L"Dravik::ImageLoader::getXMLWithLocalImg");
}

TEST_F(ImageLoaderTest, FolderThatCannotBeMadeLeavesTheXmlAlone) {
    EXPECT_CALL(*net.api, createDirectoryTree(_)).WillOnce(Return(false));
    EXPECT_CALL(*net.api, internetOpen(_, _, _, _, _)).Times(0);
    std::wstring xml = image(L"https://images.varnex.com/a.png");
    const std::wstring original = xml;
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, original);
    EXPECT_TRUE(logs().empty());
}

TEST_F(ImageLoaderTest, SessionThatCannotBeOpened) {
    net.sessionResult = nullptr;
    net.lastError = 12007;
    std::wstring xml = image(L"https://images.varnex.com/a.png");
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, image(kFolder + L"\\a.png"));
    EXPECT_EQ(net.calls.back(), L"session Varnex 0 - - 0");
    EXPECT_TRUE(LogCapture::contains(logs(), LOG_LEVEL_ERROR, L"Failed to open internet. Error: 12007"));
}

TEST_F(ImageLoaderTest, UnreachableImageFailsAloneAndTheOthersAreDownloaded) {
    net.bodies[L"https://images.varnex.com/b.png"] = "bee";
    std::wstring xml = image(L"https://images.varnex.com/a.png") + image(L"https://images.varnex.com/b.png");
    EXPECT_FALSE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, image(kFolder + L"\\a.png") + image(kFolder + L"\\b.png"));
    EXPECT_EQ(net.files.count(kFolder + L"\\a.png"), 0u);
    EXPECT_EQ(net.files[kFolder + L"\\b.png"], "bee");
    EXPECT_EQ(net.calls.back(), L"close session");
    EXPECT_TRUE(
        LogCapture::contains(logs(), LOG_LEVEL_ERROR,
                             L"Failed to open internet url https://images.varnex.com/a.png. Error: 12029"));
}

TEST_F(ImageLoaderTest, AnswersOtherThanSuccessAreNotStored) {
    const std::wstring url = L"https://images.varnex.com/a.png";
    net.bodies[url] = "<html>Not Found</html>";
    for (DWORD status : {DWORD{404}, DWORD{500}, DWORD{301}, DWORD{199}}) {
        net.calls.clear();
        net.statuses[url] = status;
        EXPECT_FALSE(loader.downloadImage(url, kFolder + L"\\a.png", kSession));
        EXPECT_EQ(net.calls, (std::vector<std::wstring>{L"open " + url, L"status " + url, L"close url"}));
        EXPECT_TRUE(LogCapture::contains(logs(), LOG_LEVEL_ERROR,
                                         L"Failed to download image from url " + url + L". HTTP status: " +
                                             std::to_wstring(status)));
    }
    net.calls.clear();
    net.statuses[url] = 204;
    EXPECT_TRUE(loader.downloadImage(url, kFolder + L"\\a.png", kSession));
}

TEST_F(ImageLoaderTest, StatusThatCannotBeReadIsAFailure) {
    const std::wstring url = L"https://images.varnex.com/a.png";
    net.bodies[url] = "data";
    net.statusFails = true;
    EXPECT_FALSE(loader.downloadImage(url, kFolder + L"\\a.png", kSession));
    EXPECT_EQ(net.calls, (std::vector<std::wstring>{L"open " + url, L"status " + url, L"close url"}));
    EXPECT_TRUE(LogCapture::contains(logs(), LOG_LEVEL_ERROR,
                                     L"Failed to query the HTTP status of url " + url + L". Error: 12150"));
}

TEST_F(ImageLoaderTest, FileThatCannotBeCreatedClosesTheUrl) {
    net.bodies[L"https://images.varnex.com/a.png"] = "data";
    net.openError = 13;
    net.lastError = 5;
    EXPECT_FALSE(loader.downloadImage(L"https://images.varnex.com/a.png", kFolder + L"\\a.png", kSession));
    EXPECT_EQ(net.calls.back(), L"close url");
    EXPECT_TRUE(LogCapture::contains(logs(), LOG_LEVEL_ERROR, L"Failed to open file. Returns 13 Error: 5"));
}

TEST_F(ImageLoaderTest, ADroppedConnectionLeavesNoCutFile) {
    const std::wstring url = L"https://images.varnex.com/a.png";
    net.bodies[url] = std::string(5000, 'r');
    net.failReadAt[url] = 4192;
    EXPECT_FALSE(loader.downloadImage(url, kFolder + L"\\a.png", kSession));
    EXPECT_EQ(net.files.count(kFolder + L"\\a.png"), 0u);
    EXPECT_EQ(net.calls,
              (std::vector<std::wstring>{L"open " + url, L"status " + url, L"create " + kFolder + L"\\a.png",
                                         L"close file", L"delete " + kFolder + L"\\a.png", L"close url"}));
    EXPECT_TRUE(LogCapture::contains(logs(), LOG_LEVEL_ERROR,
                                     L"Failed to read image data for url " + url + L". Error: 12030"));
}

TEST_F(ImageLoaderTest, WriteFailuresLeaveNoCutFile) {
    const std::wstring url = L"https://images.varnex.com/a.png";
    net.bodies[url] = std::string(5000, 'z');
    // Nothing written, part of a piece written, and a close that cannot write what was buffered.
    const struct {
        size_t writeLimit;
        int closeResult;
    } cases[] = {{0, 0}, {100, 0}, {static_cast<size_t>(-1), EOF}};
    for (const auto& c : cases) {
        net.calls.clear();
        net.writeLimit = c.writeLimit;
        net.closeResult = c.closeResult;
        EXPECT_FALSE(loader.downloadImage(url, kFolder + L"\\a.png", kSession));
        EXPECT_EQ(net.files.count(kFolder + L"\\a.png"), 0u);
        EXPECT_EQ(net.calls, (std::vector<std::wstring>{L"open " + url, L"status " + url,
                                                        L"create " + kFolder + L"\\a.png", L"close file",
                                                        L"delete " + kFolder + L"\\a.png", L"close url"}));
        EXPECT_TRUE(LogCapture::contains(
            logs(), LOG_LEVEL_ERROR, L"Failed to write downloaded image data to disk for url " + url + L"."));
    }
}

TEST_F(ImageLoaderTest, AnAddressWithoutAFileNameIsLoggedAndSkipped) {
    std::vector<std::wstring> urls;
    EXPECT_EQ(rewrite(image(L"https://images.varnex.com/img/"), &urls),
              image(L"https://images.varnex.com/img/"));
    EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(
        LogCapture::contains(logs(), LOG_LEVEL_WARNING,
                             L"Image url https://images.varnex.com/img/ names no file. Image skipped."));
}

// On Windows a reserved device name opens the device, not a file in the image folder: such a name, however
// it is written, gives no local file. Names that only begin alike are files and keep their names.
TEST(ImageFileName, DeviceNamesGiveNoFileAndNamesThatOnlyBeginAlikeAreKept) {
    const std::wstring devices[] = {
        L"COM1",
        L"NUL.png",
        L"nul.tar.gz",
        L"CON",
        L"con.",
        L"Prn.txt",
        L"aux",
        L"AUX. .",
        L"NUL .png",
        L"nul...",
        L"LPT9.jpg",
        L"lpt0",
        L"COM0.png",
        L"Com9",
        L"COM\u00B9",
        L"com\u00B2.png",
        L"LPT\u00B3",
        L"lpt\u00B9.gif",
        L"NUL.png.",
        L"CON ",
        L"NUL.png?v=1",
        L"cOn.PnG#top",
        // The console's input and output.
        L"CONIN$",
        L"conout$.png",
        L"ConIn$..",
        L"CONOUT$ .txt",
        // Only dots and spaces: Windows drops them all.
        L"...",
        L". .",
        L" ",
    };
    for (const std::wstring& name : devices)
        EXPECT_EQ(Dravik::ImageAddress::localFileName(L"https://images.varnex.com/a/" + name), std::nullopt)
            << name;
    const std::wstring files[] = {
        L"console.png", L"com10.png", L"auxiliary.png", L"NULL.png",  L"COM.png",         L"LPT.png",
        L"com1x.png",   L"xCON.png",  L"CO.png",        L"LPT10",     L"COM\u2074",       L"nul_",
        L"prn-1.png",   L".nul",      L"a.CON",         L"COM 1.png", L"lpt\u00B9\u00B9", L"CONIN.png",
        L"conin$1",     L"CONOUT",    L"CONERR$",
    };
    for (const std::wstring& name : files)
        EXPECT_EQ(Dravik::ImageAddress::localFileName(L"https://images.varnex.com/a/" + name), name) << name;
    // A character Windows does not allow is replaced first: "COM1:" is the file "COM1_".
    EXPECT_EQ(Dravik::ImageAddress::localFileName(L"https://images.varnex.com/a/COM1:"), L"COM1_");
}

// A device-named image is skipped with a log line, as one without a name: nothing is requested or made.
TEST_F(ImageLoaderTest, DeviceNamedImagesAreSkippedAndLogged) {
    net.bodies[L"https://images.varnex.com/a/ok.png"] = "ok";
    for (const wchar_t* device : {L"COM1", L"NUL.png", L"lpt&#xB3;.tar.gz"})
        net.bodies[L"https://images.varnex.com/a/" + *Dravik::ImageAddress::decodeXmlText(device)] = "device";
    std::wstring xml =
        image(L"https://images.varnex.com/a/COM1") + image(L"https://images.varnex.com/a/NUL.png") +
        image(L"https://images.varnex.com/a/lpt&#xB3;.tar.gz") + image(L"https://images.varnex.com/a/ok.png");
    const std::wstring original = xml;
    EXPECT_TRUE(loader.getXMLWithLocalImg(xml));
    EXPECT_EQ(xml, original.substr(0, original.rfind(L"<image")) + image(kFolder + L"\\ok.png"));
    EXPECT_EQ(net.paths, std::vector<std::wstring>{kFolder + L"\\ok.png"});
    const auto lines = logs();
    EXPECT_EQ(lines.size(), 3u);
    for (const wchar_t* url : {L"https://images.varnex.com/a/COM1", L"https://images.varnex.com/a/NUL.png",
                               L"https://images.varnex.com/a/lpt\u00B3.tar.gz"})
        EXPECT_TRUE(LogCapture::contains(
            lines, LOG_LEVEL_WARNING, L"Image url " + std::wstring(url) + L" names no file. Image skipped."))
            << url;
}

} // namespace
