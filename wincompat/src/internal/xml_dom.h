// The XML document behind Windows.Data.Xml.Dom: text read as one XML 1.0 document (expat over UTF-8) and
// written back as a DOM serializer writes it, in one pass with no tree. See docs/wincompat/notifications.md.
#pragma once

#include <optional>
#include <string>

namespace wincompat::notifications {

// Reads text as one XML document. Well-formed: serialized is the document as the serializer writes it, and
// nothing is returned. Otherwise the error's text, with its position; serialized is left alone.
std::optional<std::wstring> serializeXml(const std::wstring& text, std::wstring& serialized);

// The value of an attribute of the document's root element, its references resolved; empty when there is
// none or the text is not well-formed.
std::wstring rootAttribute(const std::wstring& xml, const std::wstring& name);

} // namespace wincompat::notifications
