// The machine root: where it is, its standard folders and its description file (machine.ini).
#include "internal/root.h"

#include "internal/text.h"
#include "internal/version_resource.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wincompat {
namespace {

constexpr const char* kDescriptionFile = "machine.ini";

fs::path rootFromEnvironment() {
    if (const char* env = std::getenv("WINCOMPAT_ROOT"); env && *env)
        return fs::absolute(fs::path(env)).lexically_normal();
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* entry = getpwuid(getuid());
        home = entry && entry->pw_dir ? entry->pw_dir : "/tmp";
    }
    return (fs::path(home) / ".wincompat").lexically_normal();
}

// mkdir -p that tolerates other threads and processes making the same folders at the same moment. A
// folder that is there already (every start but a machine's first) costs one look.
void makeFolders(const fs::path& folder) {
    struct stat existing {};
    if (stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return;
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (partial == partial.root_path())
            continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("wincompat: cannot create folder " + partial.string());
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("wincompat: not a folder: " + folder.string());
}

void makeUserFolders(const fs::path& root, const std::wstring& user) {
    if (user.empty())
        return;
    const fs::path profile = root / "drive_c" / "Users" / toUtf8(user);
    for (const char* sub : {"Desktop", "Documents", "AppData/Local", "AppData/LocalLow", "AppData/Roaming"})
        makeFolders(profile / sub);
}

void makeStandardFolders(const fs::path& root) {
    const fs::path c = root / "drive_c";
    for (const char* sub : {"Windows/System32", "Windows/SysWOW64", "Program Files/Common Files",
                            "Program Files (x86)/Common Files", "ProgramData", "Users"})
        makeFolders(c / sub);
    makeFolders(root / "run");
}

std::vector<SessionEntry> defaultSessions(const std::wstring& user) {
    return {{0, 4, L"Services", L""}, {1, 0, L"Console", user}};
}

std::string describe(const MachineDescription& d) {
    std::ostringstream out;
    out << "# The emulated Windows machine. key=value; one \"session\" line per session:\n"
        << "# session=<id>,<state (WTS_CONNECTSTATE_CLASS)>,<window station>,<user or empty>\n";
    out << "os.major=" << d.major << "\nos.minor=" << d.minor << "\nos.build=" << d.build
        << "\nos.revision=" << d.revision << "\nos.platform=" << d.platformId
        << "\nos.servicepack.major=" << d.servicePackMajor << "\nos.servicepack.minor=" << d.servicePackMinor
        << "\nos.bits=" << (d.is64Bit ? 64 : 32) << "\nuser=" << toUtf8(d.user) << "\n";
    // No sessions means the default table, as in MachineDescription.
    for (const auto& s : d.sessions.empty() ? defaultSessions(d.user) : d.sessions)
        out << "session=" << s.id << ',' << s.state << ',' << toUtf8(s.winStation) << ',' << toUtf8(s.user)
            << "\n";
    return out.str();
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

template <class T>
void readNumber(const std::string& text, T& target) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == '\0' && errno == 0)
        target = static_cast<T>(value);
}

MachineDescription parse(const std::string& text) {
    MachineDescription d;
    std::vector<SessionEntry> sessions;
    bool sawSessions = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        const auto eq = trimmed.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(std::string_view(trimmed).substr(0, eq));
        const std::string value = trim(std::string_view(trimmed).substr(eq + 1));
        if (key == "os.major")
            readNumber(value, d.major);
        else if (key == "os.minor")
            readNumber(value, d.minor);
        else if (key == "os.build")
            readNumber(value, d.build);
        else if (key == "os.revision")
            readNumber(value, d.revision);
        else if (key == "os.platform")
            readNumber(value, d.platformId);
        else if (key == "os.servicepack.major")
            readNumber(value, d.servicePackMajor);
        else if (key == "os.servicepack.minor")
            readNumber(value, d.servicePackMinor);
        else if (key == "os.bits")
            d.is64Bit = value != "32";
        else if (key == "user")
            d.user = fromUtf8(value);
        else if (key == "session") {
            sawSessions = true;
            std::vector<std::string> fields;
            std::string field;
            std::istringstream parts(value);
            while (std::getline(parts, field, ','))
                fields.push_back(trim(field));
            if (fields.size() < 3)
                continue;
            SessionEntry entry;
            readNumber(fields[0], entry.id);
            readNumber(fields[1], entry.state);
            entry.winStation = fromUtf8(fields[2]);
            if (fields.size() > 3)
                entry.user = fromUtf8(fields[3]);
            sessions.push_back(std::move(entry));
        }
    }
    d.sessions = sawSessions ? std::move(sessions) : defaultSessions(d.user);
    return d;
}

// Writes `text` into a temporary file beside `target` and moves it into place: readers never see half a
// file. With `replace` false an existing target wins (link() fails on it), so of two processes making a
// machine at once the first description stays.
void publishFile(const fs::path& target, const std::string& text, bool replace) {
    static std::atomic<unsigned> counter{0};
    const fs::path temp =
        target.parent_path() / (target.filename().string() + "." + std::to_string(getpid()) + "." +
                                std::to_string(counter++) + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            throw std::runtime_error("wincompat: cannot write " + temp.string());
    }
    int result = replace ? rename(temp.c_str(), target.c_str()) : link(temp.c_str(), target.c_str());
    const int error = errno;
    unlink(temp.c_str());
    if (result != 0 && !(error == EEXIST && !replace))
        throw std::runtime_error("wincompat: cannot write " + target.string());
}

thread_local bool creatingMachine = false;

struct CreatingScope {
    CreatingScope() { creatingMachine = true; }
    ~CreatingScope() { creatingMachine = false; }
    CreatingScope(const CreatingScope&) = delete;
    CreatingScope& operator=(const CreatingScope&) = delete;
};

void makeMachine(const fs::path& root) {
    const CreatingScope scope;
    makeFolders(root);
    makeStandardFolders(root);
    const fs::path ini = root / kDescriptionFile;
    struct stat st {};
    if (stat(ini.c_str(), &st) == 0) {
        const MachineDescription d = machineDescription();
        makeUserFolders(root, d.user);
        if (stat((root / "drive_c/Windows/System32/kernel32.dll").c_str(), &st) != 0)
            writeKernel32Version(root / "drive_c/Windows/System32", d);
    } else {
        MachineDescription d;
        d.sessions = defaultSessions(d.user);
        makeUserFolders(root, d.user);
        // kernel32.dll first: once machine.ini is there, other processes take the machine as made.
        writeKernel32Version(root / "drive_c/Windows/System32", d);
        publishFile(ini, describe(d), false);
    }
}

const fs::path& rootPath() {
    static const fs::path root = rootFromEnvironment();
    return root;
}

} // namespace

const fs::path& machineRoot() {
    static std::once_flag made;
    if (!creatingMachine)
        std::call_once(made, [] { makeMachine(rootPath()); });
    return rootPath();
}

fs::path runFolder() {
    return machineRoot() / "run";
}

MachineDescription machineDescription() {
    const fs::path ini = machineRoot() / kDescriptionFile;
    std::ifstream in(ini, std::ios::binary);
    if (!in) {
        MachineDescription d;
        d.sessions = defaultSessions(d.user);
        publishFile(ini, describe(d), false);
        return d;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

void writeMachineDescription(const MachineDescription& description) {
    const fs::path& root = machineRoot();
    makeUserFolders(root, description.user);
    writeKernel32Version(root / "drive_c/Windows/System32", description);
    publishFile(root / kDescriptionFile, describe(description), true);
}

} // namespace wincompat
