// Windows.Data.Xml.Dom of the Windows Runtime projection: the XML document a toast is made from.
#pragma once

#ifdef _WIN32
#include <winrt/Windows.Data.Xml.Dom.h>
#else

#include "wincompat/winrt/base.h"

#include <memory>

namespace winrt::Windows::Data::Xml::Dom {

namespace impl {
struct XmlDocumentState;
}

class XmlDocument {
public:
    // A new, empty document (the runtime class's activation).
    XmlDocument();
    XmlDocument(std::nullptr_t) noexcept {}
    explicit operator bool() const noexcept { return m_state != nullptr; }

    // Parses text. Text that is not well-formed XML throws hresult_error with an XML error code
    // (0xC00CE5xx) and a message naming the problem and its position; the document keeps its former
    // content. Empty text is refused the same way.
    void LoadXml(const hstring& xml) const;

    // The document as text (the text last loaded).
    hstring GetXml() const;

    const std::shared_ptr<impl::XmlDocumentState>& state() const noexcept { return m_state; }

private:
    std::shared_ptr<impl::XmlDocumentState> m_state;
};

} // namespace winrt::Windows::Data::Xml::Dom

#endif // _WIN32
