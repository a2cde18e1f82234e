#include "module/Common/ImageLoader.h"

#include "foundation/Logging/Log.h"
#include "module/Common/ImageLoaderAddress.h"
#include "module/Common/ImageLoaderXml.h"

#include "foundation/config/PathHelpers.h"

#include <array>
#include <string_view>

namespace Dravik {
namespace {

using ETWLogging::LOG_LEVEL_ERROR;
using ETWLogging::LOG_LEVEL_WARNING;

constexpr wchar_t kImageFolder[] = L"$(FOLDERID_ProgramData)\\Varnex\\TovaModule\\Img";
constexpr wchar_t kAgent[] = L"Varnex";
constexpr size_t kBufferSize = 16768;
constexpr DWORD kReadSize = 2096;

// The image folder with its macro expanded. Only this fixed text is expanded: a file name taken from an
// address is appended as it is.
std::wstring imageFolder() {
    std::wstring path = kImageFolder;
    Ostrel::PathHelpers().expand(path);
    return path;
}

} // namespace

ImageLoader::ImageLoader(std::shared_ptr<WinInetAPI> winInetApi)
    : m_winInetApi(winInetApi ? std::move(winInetApi) : std::make_shared<WinInetAPI>()) {}

bool ImageLoader::getXMLWithLocalImg(std::wstring& xml) {
    if (xml.empty()) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"XML string is empty. Failed to load image.");
        return false;
    }
    if (!m_winInetApi) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"m_winInetApi is NULL.Returning...");
        return false;
    }
    if (!m_winInetApi->createDirectoryTree(imageFolder().c_str()))
        return false;
    ImageList images;
    findAndReplaceUrlIn(xml, images);
    return downloadImages(images);
}

bool ImageLoader::findAndReplaceUrlIn(std::wstring& xml, ImageList& images) {
    const std::vector<ImageXml::ValueSpan> sources = ImageXml::imageSources(xml);
    if (sources.empty())
        return true;
    const std::wstring folder = imageFolder();
    std::wstring rewritten;
    size_t copied = 0;
    for (const ImageXml::ValueSpan& source : sources) {
        const std::wstring_view value(xml.data() + source.begin, source.end - source.begin);
        std::optional<std::wstring> url = ImageAddress::decodeXmlText(value);
        if (!url || !ImageAddress::isImageServerAddress(*url))
            continue;
        const std::optional<std::wstring> name = ImageAddress::localFileName(*url);
        if (!name) {
            TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_WARNING, L"Image url %ls names no file. Image skipped.",
                        url->c_str());
            continue;
        }
        std::wstring path = folder + L"\\" + *name;
        rewritten.append(xml, copied, source.begin - copied);
        rewritten += ImageAddress::encodeXmlText(path);
        copied = source.end;
        images.emplace_back(std::move(*url), std::move(path));
    }
    rewritten.append(xml, copied);
    xml = std::move(rewritten);
    return true;
}

bool ImageLoader::downloadImages(const ImageList& images) {
    if (!m_winInetApi) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"m_winInetApi is NULL.Returning...");
        return false;
    }
    HINTERNET session = m_winInetApi->internetOpen(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"Failed to open internet. Error: %lu",
                    m_winInetApi->getLastError());
        return false;
    }
    bool all = true;
    for (const auto& [url, path] : images) {
        if (!downloadImage(url, path, session))
            all = false;
    }
    m_winInetApi->internetCloseHandle(session);
    return all;
}

bool ImageLoader::downloadImage(const std::wstring& url, const std::wstring& path, HINTERNET session) {
    if (!m_winInetApi) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"m_winInetApi is NULL.Returning...");
        return false;
    }
    HINTERNET file =
        m_winInetApi->internetOpenUrl(session, url.c_str(), nullptr, 0, INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (file == nullptr) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"Failed to open internet url %ls. Error: %lu",
                    url.c_str(), m_winInetApi->getLastError());
        return false;
    }
    // Only a successful answer is an image: an error page is not stored.
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!m_winInetApi->httpQueryInfo(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                                     &statusSize, nullptr)) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR,
                    L"Failed to query the HTTP status of url %ls. Error: %lu", url.c_str(),
                    m_winInetApi->getLastError());
        m_winInetApi->internetCloseHandle(file);
        return false;
    }
    if (status < 200 || status > 299) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR,
                    L"Failed to download image from url %ls. HTTP status: %lu", url.c_str(), status);
        m_winInetApi->internetCloseHandle(file);
        return false;
    }
    FILE* local = nullptr;
    const errno_t opened = m_winInetApi->openFile(&local, path.c_str(), L"w+b");
    if (opened != 0) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"Failed to open file. Returns %lu Error: %lu",
                    static_cast<DWORD>(opened), m_winInetApi->getLastError());
        m_winInetApi->internetCloseHandle(file);
        return false;
    }
    // A cut image must not stay under the image's name: any failure removes the file.
    const auto fail = [&] {
        m_winInetApi->closeFile(local);
        m_winInetApi->deleteFile(path.c_str());
        m_winInetApi->internetCloseHandle(file);
        return false;
    };
    std::array<unsigned char, kBufferSize> buffer{};
    for (;;) {
        DWORD bytesRead = 0;
        if (!m_winInetApi->internetReadFile(file, buffer.data(), kReadSize, &bytesRead)) {
            TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR, L"Failed to read image data for url %ls. Error: %lu",
                        url.c_str(), m_winInetApi->getLastError());
            return fail();
        }
        if (bytesRead == 0)
            break;
        // A short write loses part of the image as surely as a failed one.
        if (m_winInetApi->writeFile(buffer.data(), 1, bytesRead, local) != bytesRead) {
            TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR,
                        L"Failed to write downloaded image data to disk for url %ls.", url.c_str());
            return fail();
        }
    }
    // Closing writes what the runtime still buffers; its failure loses data too.
    if (m_winInetApi->closeFile(local) != 0) {
        TOVA_LOG_AS(L"ImageLoader", LOG_LEVEL_ERROR,
                    L"Failed to write downloaded image data to disk for url %ls.", url.c_str());
        m_winInetApi->deleteFile(path.c_str());
        m_winInetApi->internetCloseHandle(file);
        return false;
    }
    m_winInetApi->internetCloseHandle(file);
    return true;
}

} // namespace Dravik
