// Windows.Data.Xml.Dom: the XML document, checked for well-formedness with rapidxml.
#include "internal/winrt_notifications.h"

#include <rapidxml/rapidxml.hpp>

#include <vector>

namespace wincompat::notifications {
namespace {

constexpr int kParseFlags = rapidxml::parse_validate_closing_tags;

struct ParsedXml {
    std::vector<wchar_t> buffer;
    rapidxml::xml_document<wchar_t> document;
};

// Parses into parsed; the error text when the text is not one well-formed document.
std::optional<std::wstring> parse(const std::wstring& text, ParsedXml& parsed) {
    parsed.buffer.assign(text.begin(), text.end());
    parsed.buffer.push_back(L'\0');
    if (text.find(L'\0') != std::wstring::npos)
        return L"The XML holds a null character.";
    try {
        parsed.document.parse<kParseFlags>(parsed.buffer.data());
    } catch (const rapidxml::parse_error& error) {
        const auto offset = error.where<wchar_t>() - parsed.buffer.data();
        std::wstring what;
        for (const char* c = error.what(); *c != '\0'; ++c)
            what.push_back(static_cast<unsigned char>(*c));
        return L"The XML is not well-formed: " + what + L" (at character " + std::to_wstring(offset) + L").";
    }
    int elements = 0;
    for (auto* node = parsed.document.first_node(); node != nullptr; node = node->next_sibling()) {
        if (node->type() == rapidxml::node_element)
            ++elements;
        else if (node->type() == rapidxml::node_data || node->type() == rapidxml::node_cdata)
            return L"The XML is not well-formed: text outside the root element.";
    }
    if (elements != 1)
        return elements == 0 ? L"The XML is not well-formed: no root element."
                             : L"The XML is not well-formed: more than one root element.";
    return std::nullopt;
}

} // namespace

std::optional<std::wstring> xmlError(const std::wstring& text) {
    ParsedXml parsed;
    return parse(text, parsed);
}

std::wstring rootAttribute(const std::wstring& xml, const std::wstring& name) {
    ParsedXml parsed;
    if (parse(xml, parsed))
        return {};
    auto* root = parsed.document.first_node();
    while (root != nullptr && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    if (root == nullptr)
        return {};
    auto* attribute = root->first_attribute(name.c_str(), name.size());
    return attribute == nullptr ? std::wstring{} : std::wstring(attribute->value(), attribute->value_size());
}

} // namespace wincompat::notifications

namespace winrt::Windows::Data::Xml::Dom {

XmlDocument::XmlDocument() : m_state(std::make_shared<impl::XmlDocumentState>()) {}

void XmlDocument::LoadXml(const hstring& xml) const {
    if (!m_state)
        winrt::impl::throw_null_object();
    if (auto error = wincompat::notifications::xmlError(xml))
        throw hresult_error(wincompat::notifications::kXmlParseError, *error);
    std::lock_guard lock(m_state->mutex);
    m_state->xml = xml;
}

hstring XmlDocument::GetXml() const {
    if (!m_state)
        winrt::impl::throw_null_object();
    std::lock_guard lock(m_state->mutex);
    return m_state->xml;
}

} // namespace winrt::Windows::Data::Xml::Dom
