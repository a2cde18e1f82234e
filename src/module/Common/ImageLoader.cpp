#include "module/Common/ImageLoader.h"

#include "foundation/Logging/Log.h"
#include "foundation/config/PathHelpers.h"

#include <array>
#include <regex>

namespace Dravik {
namespace {

using ETWLogging::LOG_LEVEL_ERROR;

constexpr wchar_t kImageFolder[] = L"$(FOLDERID_ProgramData)\\Varnex\\TovaModule\\Img";
constexpr wchar_t kAgent[] = L"Varnex";
constexpr size_t kBufferSize = 16768;
constexpr DWORD kReadSize = 2096;

// An https address on the image server: the characters of an address, the server's domain (its dot
// matches any character), and at least one more address character.
const std::wregex& imageAddressPattern() {
    static const std::wregex pattern(L"\\b(https):(\\/\\/)[-a-zA-Z0-9+&@#/%?=~_|!:,.;]+(varnex.com)"
                                     L"[-a-zA-Z0-9+&@#/%?=~_|!:,.;]+",
                                     std::regex_constants::ECMAScript);
    return pattern;
}

std::wstring expanded(std::wstring path) {
    Ostrel::PathHelpers().expand(path);
    return path;
}

// The local path of an image: its file name (the URL's text after its last "/" or "\") in the image
// folder.
std::wstring localPathFor(const std::wstring& url) {
    const size_t slash = url.find_last_of(L"/\\");
    const std::wstring fileName = slash == std::wstring::npos ? url : url.substr(slash + 1);
    return expanded(std::wstring(kImageFolder) + L"\\" + fileName);
}

} // namespace

ImageLoader::ImageLoader(std::shared_ptr<WinInetAPI> winInetApi)
    : m_winInetApi(winInetApi ? std::move(winInetApi) : std::make_shared<WinInetAPI>()) {}

bool ImageLoader::getXMLWithLocalImg(std::wstring& xml) {
    if (xml.empty()) {
        TOVA_LOG(LOG_LEVEL_ERROR, L"XML string is empty. Failed to load image.");
        return false;
    }
    if (!m_winInetApi) {
        TOVA_LOG(LOG_LEVEL_ERROR, L"m_winInetApi is NULL.Returning...");
        return false;
    }
    const std::wstring folder = expanded(kImageFolder);
    if (!m_winInetApi->createDirectoryTree(folder.c_str()))
        return false;
    ImageList images;
    findAndReplaceUrlIn(xml, images);
    return downloadImages(images);
}

bool ImageLoader::findAndReplaceUrlIn(std::wstring& xml, ImageList& images) {
    std::wstring rest = xml;
    xml.clear();
    std::wsmatch match;
    while (std::regex_search(rest, match, imageAddressPattern())) {
        const std::wstring url = match.str();
        std::wstring path = localPathFor(url);
        xml += match.prefix().str();
        xml += path;
        images.emplace_back(url, std::move(path));
        rest = match.suffix().str();
    }
    xml += rest;
    return true;
}

bool ImageLoader::downloadImages(const ImageList& images) {
    if (!m_winInetApi) {
        TOVA_LOG(LOG_LEVEL_ERROR, L"m_winInetApi is NULL.Returning...");
        return false;
    }
    HINTERNET session = m_winInetApi->internetOpen(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr) {
        TOVA_LOG(LOG_LEVEL_ERROR, L"Failed to open internet. Error: %lu", m_winInetApi->getLastError());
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
        TOVA_LOG(LOG_LEVEL_ERROR, L"m_winInetApi is NULL.Returning...");
        return false;
    }
    HINTERNET file =
        m_winInetApi->internetOpenUrl(session, url.c_str(), nullptr, 0, INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (file == nullptr) {
        TOVA_LOG(LOG_LEVEL_ERROR, L"Failed to open internet url %ls. Error: %lu", url.c_str(),
                 m_winInetApi->getLastError());
        return false;
    }
    FILE* local = nullptr;
    const errno_t opened = m_winInetApi->openFile(&local, path.c_str(), L"w+b");
    if (opened != 0) {
        TOVA_LOG(LOG_LEVEL_ERROR, L"Failed to open file. Returns %lu Error: %lu", static_cast<DWORD>(opened),
                 m_winInetApi->getLastError());
        m_winInetApi->internetCloseHandle(file);
        return false;
    }
    std::array<unsigned char, kBufferSize> buffer{};
    DWORD bytesRead = 0;
    while (m_winInetApi->internetReadFile(file, buffer.data(), kReadSize, &bytesRead) && bytesRead > 0) {
        // A short write loses part of the image as surely as a failed one.
        if (m_winInetApi->writeFile(buffer.data(), 1, bytesRead, local) != bytesRead) {
            m_winInetApi->closeFile(local);
            m_winInetApi->internetCloseHandle(file);
            TOVA_LOG(LOG_LEVEL_ERROR, L"Failed to write downloaded image data to disk for url %ls.",
                     url.c_str());
            return false;
        }
    }
    m_winInetApi->closeFile(local);
    m_winInetApi->internetCloseHandle(file);
    return true;
}

} // namespace Dravik
