// What a process knows of itself: the command line, session and bitness its parent handed over (or the
// defaults of a program started from a shell), and the channel for its 32-bit exit code.
#include "internal/process_state.h"
#include "internal/command_line.h"
#include "internal/root.h"
#include "internal/text.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wincompat {
namespace {

struct HostArguments {
    bool given = false;
    std::vector<std::string> values;
};

// Never destroyed: code that runs during exit (static destructors of loaded libraries) may still ask.
HostArguments& hostArguments() {
    static auto* arguments = new HostArguments;
    return *arguments;
}

std::vector<std::string> readOwnArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> values;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        values.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return values;
}

std::optional<unsigned long> parseNumber(const char* text) {
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    unsigned long value = 0;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

int takeExitChannel() {
    auto fd = parseNumber(std::getenv(kEnvExitFd));
    if (!fd || *fd > 1u << 20)
        return -1;
    int descriptor = static_cast<int>(*fd);
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISFIFO(info.st_mode))
        return -1;
    // The channel is this process's alone: a program it starts gets a channel of its own.
    fcntl(descriptor, F_SETFD, fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
    return descriptor;
}

struct State {
    std::wstring program;
    std::wstring commandLine;
    std::atomic<DWORD> session{0};
    bool is32Bit = false;
    int exitChannel = -1;
};

State* loadState() {
    auto* state = new State;
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    state->program = error ? std::wstring() : toWindowsPath(exe);

    if (const char* line = std::getenv(kEnvCommandLine)) {
        state->commandLine = fromUtf8(line);
    } else {
        const auto& given = hostArguments();
        std::vector<std::string> values = given.given ? given.values : readOwnArguments();
        appendQuotedProgram(state->commandLine, state->program);
        for (size_t i = 1; i < values.size(); ++i) {
            state->commandLine.push_back(L' ');
            appendQuotedArgument(state->commandLine, fromUtf8(values[i]));
        }
    }

    auto session = parseNumber(std::getenv(kEnvSession));
    state->session = session && *session <= 0xFFFFFFFFul ? static_cast<DWORD>(*session) : defaultSessionId();
    const char* bits = std::getenv(kEnvBits32);
    state->is32Bit = bits != nullptr && std::strcmp(bits, "1") == 0;
    state->exitChannel = takeExitChannel();
    return state;
}

State& state() {
    static State* instance = loadState(); // kept until exit: ExitProcess and static destructors use it
    return *instance;
}

} // namespace

void initializeProcess(int argc, char** argv) {
    auto& given = hostArguments();
    given.given = true;
    given.values.assign(argv, argv + argc);
    state();
    unsetenv(kEnvCommandLine);
    unsetenv(kEnvExitFd);
}

const std::wstring& processCommandLine() {
    return state().commandLine;
}

const std::wstring& programPath() {
    return state().program;
}

DWORD processSessionId() {
    return state().session.load();
}

void setProcessSessionId(DWORD session) {
    state().session.store(session);
}

DWORD defaultSessionId() {
    for (const auto& session : machineDescription().sessions)
        if (session.state == 0) // WTSActive
            return session.id;
    return 1;
}

bool processIs32Bit() {
    return state().is32Bit;
}

void deliverExitCode(DWORD code) {
    int channel = state().exitChannel;
    if (channel < 0)
        return;
    // A parent that stopped listening closed the channel's other end: the write then fails with EPIPE and
    // must not end this process with SIGPIPE before its exit work. SIGPIPE from a write is sent to the
    // writing thread, so blocking it here and taking back the one this write raised is enough.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    const char* data = reinterpret_cast<const char*>(&code);
    size_t left = sizeof(code);
    bool brokenPipe = false;
    while (left > 0) {
        ssize_t written = write(channel, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            brokenPipe = written < 0 && errno == EPIPE;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (brokenPipe && !alreadyPending) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace wincompat
