// The machine's trace sessions and enablements: <root>/etw/state, one item per line, rewritten whole
// (a temporary file renamed over it) under an exclusive lock on <root>/etw/state.lock:
//   session <logger id> <name, UTF-8, to the end of the line>
//   enable <logger id> <provider GUID> <level> <flags>
#include "internal/etw_state.h"

#include "internal/root.h"
#include "internal/text.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wincompat::etw {
namespace {

// This is counted in wchar_t units and checked only by `validSessionName`.
constexpr std::size_t kMaxSessionName = 200;

// flock on the lock file for the life of the object.
class StateLock {
public:
    // A shared lock lets readers overlap, and an exclusive one shuts out everyone else. The lock
    // is retried when a signal interrupts it, and any other failure throws after closing the
    // descriptor.
    explicit StateLock(bool exclusive) {
        fs::create_directories(etwFolder());
        const fs::path file = etwFolder() / "state.lock";
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(),
                                    "wincompat: cannot open " + file.string());
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(m_fd);
                throw std::system_error(error, std::generic_category(),
                                        "wincompat: cannot lock " + file.string());
            }
        }
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    ~StateLock() { ::close(m_fd); } // closing releases the lock

private:
    int m_fd = -1;
};

fs::path stateFile() {
    return etwFolder() / "state";
}

// Lines that fail to parse, lines of an unknown kind and the "#" header are all skipped without
// error. For example, "session 3 My Trace" gives id 3 and name "My Trace".
MachineTraceState parseState(std::istream& in) {
    MachineTraceState state;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream items(line);
        std::string kind;
        items >> kind;
        if (kind == "session") {
            unsigned id = 0;
            items >> id;
            std::string name;
            // The name is the rest of the line after the blanks, so inner spaces survive but a
            // leading space would be lost. That is why `validSessionName` refuses one.
            std::getline(items >> std::ws, name);
            if (id == 0 || id > 0xFFFF || name.empty())
                continue;
            state.sessions.push_back({static_cast<USHORT>(id), fromUtf8(name)});
        } else if (kind == "enable") {
            unsigned id = 0, level = 0;
            std::string guid;
            unsigned long flags = 0;
            items >> id >> guid >> level >> flags;
            TraceEnablement entry;
            // `!items` catches missing or non-numeric fields, and flags read as unsigned long are
            // then cut to ULONG.
            if (!items || id == 0 || id > 0xFFFF || level > 0xFF || !parseGuid(guid, entry.provider))
                continue;
            entry.loggerId = static_cast<USHORT>(id);
            entry.level = static_cast<UCHAR>(level);
            entry.flags = static_cast<ULONG>(flags);
            state.enablements.push_back(entry);
        }
    }
    return state;
}

MachineTraceState readUnlocked() {
    std::ifstream in(stateFile());
    // A missing file reads as no sessions and no enablements.
    if (!in)
        return {};
    return parseState(in);
}

// The text is built first, then written to a temporary file and renamed over the state. A reader
// therefore sees either the old file or the new one, never a partial write.
void writeUnlocked(const MachineTraceState& state) {
    std::ostringstream out;
    out << "# Trace sessions of this machine (wincompat ETW): session <id> <name>; enable <id> <provider> "
           "<level> <flags>\n";
    for (const TraceSession& session : state.sessions)
        out << "session " << session.loggerId << ' ' << toUtf8(session.name) << '\n';
    for (const TraceEnablement& entry : state.enablements)
        out << "enable " << entry.loggerId << ' ' << guidText(entry.provider) << ' ' << unsigned(entry.level)
            << ' ' << entry.flags << '\n';
    // The process id keeps temporary files from different processes apart.
    const fs::path temporary = etwFolder() / ("state.tmp." + std::to_string(::getpid()));
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << out.str();
        file.flush();
        if (!file)
            throw std::runtime_error("wincompat: cannot write " + temporary.string());
    }
    // `fs::rename` throws on failure, and `updateMachineTraceState` passes the exception on.
    fs::rename(temporary, stateFile());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

TraceSession* MachineTraceState::findSession(std::wstring_view name) {
    for (TraceSession& session : sessions)
        if (equalsIgnoreCase(session.name, name))
            return &session;
    return nullptr;
}

const TraceSession* MachineTraceState::findSession(USHORT loggerId) const {
    for (const TraceSession& session : sessions)
        if (session.loggerId == loggerId)
            return &session;
    return nullptr;
}

TraceEnablement* MachineTraceState::findEnablement(USHORT loggerId, const GUID& provider) {
    for (TraceEnablement& entry : enablements)
        if (entry.loggerId == loggerId && entry.provider == provider)
            return &entry;
    return nullptr;
}

fs::path etwFolder() {
    return machineRoot() / "etw";
}

// The name becomes a file name in the etw folder and the rest of a state line. Separators, "." and
// "..", control characters and a leading space are therefore refused, and the control characters
// include newlines.
bool validSessionName(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxSessionName || name == L"." || name == L".." ||
        name.front() == L' ')
        return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

fs::path traceFileOf(std::wstring_view sessionName) {
    return etwFolder() / (toUtf8(sessionName) + ".etl");
}

// The existence check comes first, so a read never creates the folder or the lock file.
MachineTraceState readMachineTraceState() {
    if (!fs::exists(stateFile()))
        return {};
    StateLock lock(false);
    return readUnlocked();
}

// The exclusive lock covers the read, the change and the write, so updates from all processes run
// one after another. If `change` throws, nothing is written.
void updateMachineTraceState(const std::function<void(MachineTraceState&)>& change) {
    StateLock lock(true);
    MachineTraceState state = readUnlocked();
    change(state);
    writeUnlocked(state);
}

// The output is braced, upper-case and 38 characters long; with its terminator it fits the 40-byte
// buffer.
std::string guidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Both the braced and the bare form are accepted. `guid` is written only on success. For example,
// "{00112233-4455-6677-8899-AABBCCDDEEFF}" gives Data1 0x00112233, Data2 0x4455, Data3 0x6677 and
// Data4 88 99 AA BB CC DD EE FF.
bool parseGuid(std::string_view text, GUID& guid) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return false;
    std::uint8_t bytes[16];
    std::size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes must sit at offsets 8, 13, 18 and 23 of the 36 characters. The last pair read
        // starts at 34, so `text[at + 1]` stays in range.
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (text[at] != '-')
                return false;
            ++at;
        }
        const int high = hexValue(text[at]), low = hexValue(text[at + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        at += 2;
    }
    guid.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                 (std::uint32_t(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return true;
}

} // namespace wincompat::etw
