/*
 * Writes each traced message as one JSON object per line to a file that is emptied when the trace
 * opens. format builds the object member by member; the append helpers insert the separating comma
 * themselves. record formats outside the lock, then writes and flushes the line under a mutex so
 * that lines from concurrent callers never interleave, and it swallows any failure.
 */
#include "ombrel/bus_trace.h"

#include <cstdio>
#include <stdexcept>

namespace ombrel {
namespace {

// A JSON string: quotes, backslashes and control characters escaped, other bytes as they are.
void appendString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendMember(std::string& out, std::string_view name, std::string_view text) {
    // The comma goes in once anything follows the opening brace, so the first member gets none: a
    // line holding only "{" has size 1.
    out += out.size() > 1 ? "," : "";
    appendString(out, name);
    out += ':';
    appendString(out, text);
}

void appendMember(std::string& out, std::string_view name, std::uint64_t number) {
    out += out.size() > 1 ? "," : "";
    appendString(out, name);
    out += ':';
    out += std::to_string(number);
}

} // namespace

JsonLinesTrace::JsonLinesTrace(const std::filesystem::path& file)
    : m_out(file, std::ios::binary | std::ios::trunc) {
    if (!m_out)
        throw std::runtime_error("cannot write the bus trace " + file.string());
}

std::string JsonLinesTrace::format(const TracedMessage& message) {
    std::string line = "{";
    appendMember(line, "kind", message.kind);
    appendMember(line, "name", message.name);
    appendMember(line, "source", message.source);
    appendMember(line, "flags", message.flags);
    appendMember(line, "session", message.session);
    appendMember(line, "pid", message.pid);
    appendMember(line, "id", message.correlation);
    // Only replies carry replyTo; other kinds leave it out of the line.
    if (message.kind == "reply")
        appendMember(line, "replyTo", message.replyTo);
    appendMember(line, "data", message.data);
    line += '}';
    return line;
}

void JsonLinesTrace::record(const TracedMessage& message) noexcept {
    try {
        std::string line = format(message);
        line += '\n';
        std::lock_guard lock(m_mutex);
        m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
        // Flushing each line hands it to the file at once, so a process that ends abruptly still
        // leaves every recorded line complete.
        m_out.flush();
    } catch (...) {
        // A trace that cannot be written never stops the bus.
    }
}

} // namespace ombrel
