#include "module/Common/ToastManager.h"

#include "module/Common/XmlNesting.h"

#include "foundation/Logging/Log.h"
#include "messaging/json/JSONFormatter.h"

#include "wincompat/windows.h"

#include <rapidxml/rapidxml.hpp>

#include <climits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace Ostrel {

namespace {

// The toast XML is read as UTF-8. rapidxml classifies a character by its low eight bits only, so over wide
// characters it would take a Cyrillic or CJK letter for '<', '"' or the end of the text and refuse the
// XML, and it writes numeric character references as UTF-8 bytes; over UTF-8 every non-ASCII byte is an
// ordinary character and references come out right.
bool toUtf8(const std::wstring& text, std::vector<char>& utf8) {
    if (text.size() >= static_cast<std::size_t>(INT_MAX))
        return false;
    const int length = static_cast<int>(text.size());
    int bytes = 0;
    if (length > 0) {
        bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0)
            return false;
    }
    utf8.assign(static_cast<std::size_t>(bytes) + 1, '\0');
    if (length > 0 &&
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), bytes, nullptr, nullptr) != bytes)
        return false;
    return true;
}

std::wstring fromUtf8(const char* text, std::size_t bytes) {
    if (bytes == 0 || bytes > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(bytes);
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (chars <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), chars);
    return wide;
}

// The launch attribute of the first top-level element named toast, or false.
bool readLaunchAttribute(const std::wstring& xml, std::wstring& launch) {
    std::vector<char> buffer;
    try {
        if (!toUtf8(xml, buffer))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!internal::xmlNestingWithin(buffer.data(), internal::maxToastXmlDepth))
        return false;

    // The document holds a 64 KB memory pool of its own: too much for the stack.
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    try {
        document->parse<rapidxml::parse_default>(buffer.data());
    } catch (const rapidxml::parse_error&) {
        return false;
    }
    for (const rapidxml::xml_node<char>* node = document->first_node(); node != nullptr;
         node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element ||
            std::string_view(node->name(), node->name_size()) != "toast")
            continue;
        const rapidxml::xml_attribute<char>* attribute = node->first_attribute("launch", 0, true);
        if (attribute == nullptr)
            return false;
        launch = fromUtf8(attribute->value(), attribute->value_size());
        return true;
    }
    return false;
}

// The non-empty pieces of text between separators, in order.
std::vector<std::wstring_view> splitNonEmpty(std::wstring_view text, wchar_t separator) {
    std::vector<std::wstring_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::wstring_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

bool ToastManager::getLaunchArguments(const std::wstring& xml, std::wstring& clientId,
                                      std::wstring& clickSource) {
    std::wstring launch;
    if (!readLaunchAttribute(xml, launch))
        return false;
    if (!getArgumentsFromJSON(launch, L"clientid", clientId))
        return false;
    return getArgumentsFromJSON(launch, L"clicksrc", clickSource);
}

bool ToastManager::getArgumentsFromJSON(const std::wstring& launchArguments, const std::wstring& name,
                                        std::wstring& value) {
    std::unique_ptr<JSONFormatter> formatter = JSONFormatter::create();
    if (!formatter->parse(launchArguments))
        return false;
    std::wstring arguments;
    if (!formatter->getString(L"arguments", arguments))
        return false;

    // The first parameter whose name is exactly name decides; its value is the text after the name up to
    // the next '=' ("clientid=a=b" and "clientid==a" give "a"). No decoding is done.
    for (std::wstring_view parameter : splitNonEmpty(arguments, L'&')) {
        std::vector<std::wstring_view> parts = splitNonEmpty(parameter, L'=');
        if (parts.empty() || parts.front() != name)
            continue;
        if (parts.size() >= 2) {
            value.assign(parts[1]);
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, L"ToastManager",
                        L"Ostrel::ToastManager::getArgumentsFromJSON", L"Value of the %s is %s", name.c_str(),
                        value.c_str());
        }
        break;
    }
    return true;
}

} // namespace Ostrel
