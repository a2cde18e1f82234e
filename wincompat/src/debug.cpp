// OutputDebugStringW/A: each call's text goes to a process-wide sink that tests read, and to stderr when
// WINCOMPAT_DEBUG_OUTPUT=stderr.
#include "wincompat/errors.h"
#include "wincompat/testing.h"

#include "internal/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// The sink keeps the most recent texts only, so that a long-running process nobody reads does not grow.
constexpr size_t kMaxKept = 10000;

struct Sink {
    std::mutex mutex;
    std::deque<std::wstring> texts;
};

Sink& sink() {
    static Sink* instance = new Sink; // never destroyed: usable from any destructor at exit
    return *instance;
}

bool toStderr() {
    static const bool enabled = [] {
        const char* value = std::getenv("WINCOMPAT_DEBUG_OUTPUT");
        return value != nullptr && std::strcmp(value, "stderr") == 0;
    }();
    return enabled;
}

void output(std::wstring text) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    if (toStderr()) {
        std::string utf8 = wincompat::toUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
    if (s.texts.size() == kMaxKept)
        s.texts.pop_front();
    s.texts.push_back(std::move(text));
}

} // namespace

void WINAPI OutputDebugStringW(LPCWSTR text) {
    if (text != nullptr)
        output(text);
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    if (text != nullptr)
        output(wincompat::fromUtf8(text));
}

namespace wincompat::testing {

std::vector<std::wstring> takeDebugOutput() {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    std::vector<std::wstring> texts(std::make_move_iterator(s.texts.begin()),
                                    std::make_move_iterator(s.texts.end()));
    s.texts.clear();
    return texts;
}

} // namespace wincompat::testing
