// CreateThread, which the local-server framework uses for its shutdown monitor: a detached thread whose
// handle is signalled when its routine returned.
#include "internal/handle.h"

#include "wincompat/errors.h"
#include "wincompat/process.h"
#include "wincompat/processthreadsapi.h"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class ThreadObject : public wincompat::KernelObject {
public:
    DWORD wait(DWORD milliseconds) override {
        std::unique_lock lock(m_mutex);
        auto ended = [this] { return m_ended; };
        if (milliseconds == INFINITE)
            m_changed.wait(lock, ended);
        else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ended))
            return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }
    void end(DWORD code) {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_exitCode = code;
        }
        m_changed.notify_all();
    }
    DWORD exitCode() {
        std::lock_guard lock(m_mutex);
        return m_ended ? m_exitCode : STILL_ACTIVE;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    DWORD m_exitCode = 0;
};

} // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId) {
    if (routine == nullptr || creationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    std::promise<DWORD> started;
    std::future<DWORD> startedId = started.get_future();
    try {
        std::thread([object, routine, parameter, started = std::move(started)]() mutable {
            started.set_value(GetCurrentThreadId());
            object->end(routine(parameter));
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD id = startedId.get();
    if (threadId != nullptr)
        *threadId = id;
    return wincompat::registerHandle(object);
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = wincompat::lookupHandleAs<ThreadObject>(thread);
    if (!object || exitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->exitCode();
    return TRUE;
}
