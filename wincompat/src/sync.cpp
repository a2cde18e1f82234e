// Events and critical sections.
#include "internal/sync.h"

#include "wincompat/errors.h"
#include "wincompat/synchapi.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace wincompat {

DWORD Event::wait(DWORD milliseconds) {
    std::unique_lock lock(state_->mutex);
    auto ready = [this] { return state_->signalled; };
    if (milliseconds == INFINITE) {
        state_->changed.wait(lock, ready);
    } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return WAIT_TIMEOUT;
    }
    if (!state_->manualReset)
        state_->signalled = false;
    return WAIT_OBJECT_0;
}

void Event::set() {
    std::lock_guard lock(state_->mutex);
    state_->signalled = true;
    if (state_->manualReset)
        state_->changed.notify_all();
    else
        state_->changed.notify_one();
}

void Event::reset() {
    std::lock_guard lock(state_->mutex);
    state_->signalled = false;
}

namespace {

struct NamedEvents {
    std::mutex mutex;
    std::map<std::wstring, std::weak_ptr<Event::State>> events;
};

NamedEvents& namedEvents() {
    static auto* instance = new NamedEvents; // lives until exit, like the handle table
    return *instance;
}

std::recursive_mutex& lockOf(LPCRITICAL_SECTION section) {
    return *static_cast<std::recursive_mutex*>(section->DebugInfo);
}

} // namespace
} // namespace wincompat

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return wincompat::registerHandle(std::make_shared<wincompat::Event>(manualReset, initialState));
    }
    auto& named = wincompat::namedEvents();
    std::lock_guard lock(named.mutex);
    std::shared_ptr<wincompat::Event::State> state = named.events[name].lock();
    DWORD status = ERROR_ALREADY_EXISTS;
    if (!state) {
        state = std::make_shared<wincompat::Event::State>(manualReset, initialState);
        named.events[name] = state;
        status = ERROR_SUCCESS;
    }
    HANDLE handle = wincompat::registerHandle(std::make_shared<wincompat::Event>(state));
    SetLastError(status);
    return handle;
}

BOOL WINAPI SetEvent(HANDLE event) {
    auto target = wincompat::lookupHandleAs<wincompat::Event>(event);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    target->set();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE event) {
    auto target = wincompat::lookupHandleAs<wincompat::Event>(event);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    target->reset();
    return TRUE;
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    InitializeCriticalSectionAndSpinCount(section, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    *section = CRITICAL_SECTION{};
    section->DebugInfo = new std::recursive_mutex;
    section->LockCount = -1;
    section->SpinCount = spinCount;
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    wincompat::lockOf(section).lock();
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return wincompat::lockOf(section).try_lock() ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    wincompat::lockOf(section).unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    delete &wincompat::lockOf(section);
    section->DebugInfo = nullptr;
}
