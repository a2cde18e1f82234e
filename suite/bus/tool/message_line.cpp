#include "message_line.h"

#include "internal/text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

namespace ombrel {
namespace {

void text(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* key, const char16_t* value) {
    std::string utf8 = wincompat::toUtf8(wincompat::fromUtf16(value != nullptr ? value : u""));
    writer.Key(key);
    writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

} // namespace

std::string messageLine(const MessageHeader* header, const char16_t* name, const char16_t* publisher,
                        const char16_t* data) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    text(writer, "name", name);
    text(writer, "publisher", publisher);
    text(writer, "data", data);
    if (header != nullptr) {
        writer.Key("session");
        writer.Uint(header->version == kHeaderVersion2 ? header->sessionId : 0);
        writer.Key("flags");
        writer.Uint(header->flags);
        std::uint64_t correlation;
        std::memcpy(&correlation, header->correlationId, sizeof(correlation));
        writer.Key("correlationId");
        writer.Uint64(correlation);
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace ombrel
