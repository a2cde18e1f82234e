// One message on the host's bus: three wide texts and the header block that crosses to the bus. A message
// is shared, never copied; its texts never change, only its header does.
#pragma once

#include "messaging/message/MessageHeader.h"

#include <memory>
#include <string>

namespace Ostrel {

class Message {
public:
    // Takes the three texts (the caller's strings are left empty), gives the message a blank header and
    // sets its size: 114 + 2 x the UTF-16 code units of the three texts. The size is never recomputed.
    Message(std::wstring&& name, std::wstring&& publisher, std::wstring&& data);
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    virtual ~Message();

    // The one factory of messages. An empty publisher becomes defaultPublisher(). Never throws: a failure
    // gives an empty pointer.
    static std::shared_ptr<Message> create(const std::wstring& name, const std::wstring& publisher,
                                           const std::wstring& data);

    // The file name, without folder, of the program or library that holds this code; empty when it cannot
    // be had. Worked out once per process.
    static const std::wstring& defaultPublisher();

    const std::wstring& getName() const { return m_name; }
    const std::wstring& getPublisher() const { return m_publisher; }
    const std::wstring& getData() const { return m_data; }
    MessageHeader* getHeader() { return m_header.get(); }
    const MessageHeader* getHeader() const { return m_header.get(); }

    // A new message (through create). When this request wants a reply, the new message is a reply
    // addressed to its sender: Reply set, this message's source address, source endpoint and correlation
    // id in its destination address, destination endpoint and reply-to id.
    std::shared_ptr<Message> createReply(const std::wstring& name, const std::wstring& publisher,
                                         const std::wstring& data) const;

private:
    std::wstring m_name;
    std::wstring m_publisher;
    std::wstring m_data;
    std::unique_ptr<MessageHeader> m_header;
};

} // namespace Ostrel
