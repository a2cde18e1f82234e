// Local copies of a toast's images: the image elements of a toast's XML whose source is an https address on
// the image server are pointed at files in the program-data folder, and each image is downloaded to its
// file. Nothing else of the XML changes.
#pragma once

#include "module/Common/WinInetAPI.h"

#include "wincompat/windows.h"
#include "wincompat/wininet.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Dravik {

class ImageLoader {
public:
    // (URL, local path) of each image address, in the order they appear in the XML.
    using ImageList = std::vector<std::pair<std::wstring, std::wstring>>;

    // An empty wrapper is replaced by a plain one.
    explicit ImageLoader(std::shared_ptr<WinInetAPI> winInetApi = nullptr);
    virtual ~ImageLoader() = default;

    // Rewrites the image addresses of xml to local paths and downloads every image; true when every image
    // was downloaded. The XML is rewritten also when downloads fail.
    virtual bool getXMLWithLocalImg(std::wstring& xml);

    // Replaces the "src" value of every image element that holds an https address on the image server (or
    // a subdomain) with its local path, and appends (URL with its XML references decoded, local path) to
    // images. Addresses that name no file are left as they are. Always true.
    bool findAndReplaceUrlIn(std::wstring& xml, ImageList& images);
    // Downloads every image in order over one Internet session; true when all were downloaded.
    bool downloadImages(const ImageList& images);
    // Downloads one image to its local path (created or truncated); true when the server answered 2xx and
    // the whole body was stored. On any other outcome no file is left under the path.
    bool downloadImage(const std::wstring& url, const std::wstring& path, HINTERNET session);

private:
    std::shared_ptr<WinInetAPI> m_winInetApi;
};

} // namespace Dravik
