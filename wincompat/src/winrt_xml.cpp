// Windows.Data.Xml.Dom: the XML document. It keeps the document as its serializer writes it, so GetXml gives
// the document, not the text it was loaded from (internal/xml_dom.h).
#include "internal/winrt_notifications.h"
#include "internal/xml_dom.h"

namespace winrt::Windows::Data::Xml::Dom {

XmlDocument::XmlDocument() : m_state(std::make_shared<impl::XmlDocumentState>()) {}

void XmlDocument::LoadXml(const hstring& xml) const {
    if (!m_state)
        winrt::impl::throw_null_object();
    std::wstring serialized;
    if (auto error = wincompat::notifications::serializeXml(xml, serialized))
        throw hresult_error(wincompat::notifications::kXmlParseError, *error);
    std::lock_guard lock(m_state->mutex);
    m_state->xml = std::move(serialized);
}

hstring XmlDocument::GetXml() const {
    if (!m_state)
        winrt::impl::throw_null_object();
    std::lock_guard lock(m_state->mutex);
    return m_state->xml;
}

} // namespace winrt::Windows::Data::Xml::Dom
