// The event object behind CreateEventW, for other families that signal events (the registry's change
// notification).
#pragma once

#include "internal/handle.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace wincompat {

// One handle's view of an event; the handles of a named event share its state.
class Event : public KernelObject {
public:
    struct State {
        State(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
        std::mutex mutex;
        std::condition_variable changed;
        const bool manualReset;
        bool signalled;
    };

    Event(bool manualReset, bool initialState) : state_(std::make_shared<State>(manualReset, initialState)) {}
    explicit Event(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // WAIT_OBJECT_0 once signalled (an auto-reset event is reset by the wait it ends), WAIT_TIMEOUT after the
    // given milliseconds (INFINITE: never).
    DWORD wait(DWORD milliseconds) override;
    void set();
    void reset();
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

} // namespace wincompat
