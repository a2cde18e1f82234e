#include "messaging/message/Message.h"

#include "messaging/message/Utf16Text.h"

#include "wincompat/windows.h"

#include <cstring>
#include <utility>

namespace Ostrel {

namespace {

// Header bytes plus the three terminators, each 2 bytes.
constexpr std::size_t fixedSize = MessageHeader::versionTwoSize + 3 * sizeof(char16_t);

std::wstring findDefaultPublisher() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&findDefaultPublisher), &module))
        return std::wstring();
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    if (GetLastError() != ERROR_SUCCESS)
        return std::wstring();
    std::wstring text(path);
    std::size_t slash = text.rfind(L'\\');
    return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

} // namespace

Message::Message(std::wstring&& name, std::wstring&& publisher, std::wstring&& data)
    : m_name(std::move(name)), m_publisher(std::move(publisher)), m_data(std::move(data)),
      m_header(std::make_unique<MessageHeader>(MessageHeader::blank())) {
    name.clear();
    publisher.clear();
    data.clear();
    std::size_t units = utf16Length(m_name) + utf16Length(m_publisher) + utf16Length(m_data);
    m_header->size = static_cast<std::uint32_t>(fixedSize + sizeof(char16_t) * units);
}

Message::~Message() = default;

const std::wstring& Message::defaultPublisher() {
    static const std::wstring publisher = findDefaultPublisher();
    return publisher;
}

std::shared_ptr<Message> Message::create(const std::wstring& name, const std::wstring& publisher,
                                         const std::wstring& data) {
    try {
        const std::wstring& fallback = defaultPublisher();
        std::wstring nameCopy(name);
        std::wstring publisherCopy(publisher.empty() ? fallback : publisher);
        std::wstring dataCopy(data);
        return std::make_shared<Message>(std::move(nameCopy), std::move(publisherCopy), std::move(dataCopy));
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<Message> Message::createReply(const std::wstring& name, const std::wstring& publisher,
                                              const std::wstring& data) const {
    std::shared_ptr<Message> reply = create(name, publisher, data);
    if (!reply)
        return reply;
    if (m_header->testFlag(MessageFlag::ReplyWanted)) {
        MessageHeader* header = reply->getHeader();
        header->setFlag(MessageFlag::Reply);
        std::memcpy(header->destinationEndpoint, m_header->sourceEndpoint,
                    sizeof(header->destinationEndpoint));
        std::memcpy(header->destinationAddress, m_header->sourceAddress, sizeof(header->destinationAddress));
        std::memcpy(header->replyToId, m_header->correlationId, sizeof(header->replyToId));
    }
    return reply;
}

} // namespace Ostrel
