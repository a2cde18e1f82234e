// The thread message queues: one per thread that asked for one, found by thread id; posting appends,
// GetMessageW waits. COM's calls are messages whose parameter names a call kept here, so that a message
// with the same number from elsewhere runs nothing.
#include "internal/com_message_queue.h"

#include "wincompat/errors.h"
#include "wincompat/process.h"
#include "wincompat/sysinfo.h"
#include "wincompat/winuser.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// The message number of a COM call (in the range of registered messages), and the mark in its wParam.
constexpr UINT kComCallMessage = 0xC0DE;
constexpr WPARAM kComCallMark = 0x434F4D43; // "COMC"

class MessageQueue {
public:
    void post(const MSG& message) {
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
        }
        m_changed.notify_all();
    }
    // The first message that passes the filter; waits for one when wait is set.
    bool take(MSG& out, UINT filterMin, UINT filterMax, bool remove, bool wait) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
                if (!passes(it->message, filterMin, filterMax))
                    continue;
                out = *it;
                if (remove)
                    m_messages.erase(it);
                return true;
            }
            if (!wait)
                return false;
            m_changed.wait(lock);
        }
    }

private:
    static bool passes(UINT message, UINT filterMin, UINT filterMax) {
        if (message == WM_QUIT || (filterMin == 0 && filterMax == 0))
            return true;
        return message >= filterMin && message <= filterMax;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<MSG> m_messages;
};

// Every live queue by thread id, and the COM calls posted and not yet run.
struct Queues {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> byThread;
    std::map<LPARAM, std::function<void()>> calls;
    LPARAM nextCall = 1;
};

Queues& queues() {
    static auto* instance = new Queues; // threads may post while the process ends
    return *instance;
}

// Removes the thread's queue when the thread ends.
struct ThreadQueue {
    std::shared_ptr<MessageQueue> queue;
    DWORD threadId = 0;
    ~ThreadQueue() {
        if (!queue)
            return;
        std::lock_guard lock(queues().mutex);
        queues().byThread.erase(threadId);
    }
};

thread_local ThreadQueue threadQueue;

MessageQueue& ownQueue() {
    if (!threadQueue.queue) {
        threadQueue.queue = std::make_shared<MessageQueue>();
        threadQueue.threadId = GetCurrentThreadId();
        std::lock_guard lock(queues().mutex);
        queues().byThread[threadQueue.threadId] = threadQueue.queue;
    }
    return *threadQueue.queue;
}

std::shared_ptr<MessageQueue> queueOf(DWORD threadId) {
    std::lock_guard lock(queues().mutex);
    auto found = queues().byThread.find(threadId);
    return found == queues().byThread.end() ? nullptr : found->second;
}

MSG makeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    MSG out{};
    out.message = message;
    out.wParam = wParam;
    out.lParam = lParam;
    out.time = GetTickCount();
    return out;
}

} // namespace

namespace wincompat::com {

void ensureMessageQueue() {
    ownQueue();
}

bool postCall(DWORD threadId, std::function<void()> call) {
    auto queue = queueOf(threadId);
    if (!queue)
        return false;
    LPARAM id = 0;
    {
        std::lock_guard lock(queues().mutex);
        id = queues().nextCall++;
        queues().calls.emplace(id, std::move(call));
    }
    queue->post(makeMessage(kComCallMessage, kComCallMark, id));
    return true;
}

} // namespace wincompat::com

BOOL WINAPI GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (window != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ownQueue().take(*message, filterMin, filterMax, true, true);
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (message == nullptr || window != nullptr)
        return FALSE;
    return ownQueue().take(*message, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0, false) ? TRUE
                                                                                                    : FALSE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = queueOf(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    queue->post(makeMessage(message, wParam, lParam));
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    ownQueue().post(makeMessage(WM_QUIT, static_cast<WPARAM>(exitCode), 0));
}

BOOL WINAPI TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG* message) {
    if (message == nullptr || message->message != kComCallMessage || message->wParam != kComCallMark)
        return 0;
    std::function<void()> call;
    {
        std::lock_guard lock(queues().mutex);
        auto found = queues().calls.find(message->lParam);
        if (found == queues().calls.end())
            return 0;
        call = std::move(found->second);
        queues().calls.erase(found);
    }
    call();
    return 0;
}
