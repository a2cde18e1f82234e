// Change notification: the watcher thread and RegNotifyChangeKeyValue.
#include "internal/registry_notify.h"

#include "internal/registry_keys.h"

#include "wincompat/errors.h"
#include "wincompat/winreg.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wincompat::registry {
namespace {

// How often the watcher looks for changes made by other processes.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

struct Watch {
    std::uint64_t id = 0;
    HKEY handle = nullptr;
    std::vector<KeyId> keys;
    bool subtree = false;
    DWORD filter = 0;
    std::uint64_t baseline = 0;
    std::shared_ptr<Event> event;
};

class Watcher {
public:
    void add(Watch watch) {
        std::lock_guard lock(mutex_);
        watch.id = ++lastId_;
        watches_.push_back(std::move(watch));
        if (!started_) {
            started_ = true;
            // The watcher lives until the process ends; it holds nothing that needs an orderly end.
            std::thread([this] { run(); }).detach();
        }
        poked_ = true;
        wake_.notify_all();
    }

    void closed(HKEY handle) {
        std::vector<std::shared_ptr<Event>> fired;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(watches_, [&](const Watch& watch) {
                if (watch.handle != handle)
                    return false;
                fired.push_back(watch.event);
                return true;
            });
        }
        for (auto& event : fired)
            event->set();
    }

    void poke() {
        std::lock_guard lock(mutex_);
        if (watches_.empty())
            return;
        poked_ = true;
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_ptr<Store> store; // a connection of its own, opened on the watcher's thread
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return !watches_.empty(); });
            wake_.wait_for(lock, kPollInterval, [this] { return poked_; });
            poked_ = false;
            std::vector<Watch> pending = watches_;
            lock.unlock();
            std::vector<std::uint64_t> done;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> baselines;
            try {
                if (!store)
                    store = std::make_unique<Store>(Store::machineFile());
                check(*store, pending, done, baselines);
            } catch (...) {
                // The database is busy or unavailable: look again at the next poll.
            }
            lock.lock();
            std::vector<std::shared_ptr<Event>> fired;
            std::erase_if(watches_, [&](const Watch& watch) {
                if (std::find(done.begin(), done.end(), watch.id) == done.end())
                    return false;
                fired.push_back(watch.event);
                return true;
            });
            for (auto& watch : watches_)
                for (auto& [id, baseline] : baselines)
                    if (watch.id == id)
                        watch.baseline = baseline;
            lock.unlock();
            for (auto& event : fired)
                event->set();
            lock.lock();
        }
    }

    // Finds the watches whose keys changed. A watch found unchanged up to the current count moves its
    // baseline there, so the stamps are read again only after the next change of the machine.
    static void check(Store& store, const std::vector<Watch>& pending, std::vector<std::uint64_t>& done,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& baselines) {
        Store::Transaction transaction(store, false);
        std::uint64_t counter = store.changeCounter();
        for (const Watch& watch : pending) {
            if (watch.baseline >= counter)
                continue;
            if (changedSince(store, watch))
                done.push_back(watch.id);
            else
                baselines.emplace_back(watch.id, counter);
        }
    }

    static bool changedSince(Store& store, const Watch& watch) {
        for (KeyId key : watch.keys) {
            auto stamps = store.stamps(key);
            if (!stamps)
                return true; // deleted
            const std::uint64_t* seen = watch.subtree ? stamps->subtree : stamps->self;
            if ((watch.filter & REG_NOTIFY_CHANGE_NAME) &&
                seen[static_cast<int>(Change::Name)] > watch.baseline)
                return true;
            if ((watch.filter & REG_NOTIFY_CHANGE_LAST_SET) &&
                seen[static_cast<int>(Change::Value)] > watch.baseline)
                return true;
            if ((watch.filter & (REG_NOTIFY_CHANGE_SECURITY | REG_NOTIFY_CHANGE_ATTRIBUTES)) &&
                seen[static_cast<int>(Change::Security)] > watch.baseline)
                return true;
        }
        return false;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Watch> watches_;
    std::uint64_t lastId_ = 0;
    bool started_ = false;
    bool poked_ = false;
};

Watcher& watcher() {
    static auto* instance = new Watcher; // its thread runs until the process ends
    return *instance;
}

} // namespace

void addWatch(HKEY handle, std::vector<KeyId> keys, bool subtree, DWORD filter, std::uint64_t baseline,
              std::shared_ptr<Event> event) {
    watcher().add({0, handle, std::move(keys), subtree, filter, baseline, std::move(event)});
}

void handleClosed(HKEY handle) {
    watcher().closed(handle);
}

void changed() {
    watcher().poke();
}

} // namespace wincompat::registry

using namespace wincompat::registry;

LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event,
                                       BOOL asynchronous) {
    if ((filter & ~REG_LEGAL_CHANGE_FILTER) != 0 || (asynchronous && !event))
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<wincompat::Event> signal;
    if (asynchronous) {
        signal = wincompat::lookupHandleAs<wincompat::Event>(event);
        if (!signal)
            return ERROR_INVALID_HANDLE;
    } else {
        signal = std::make_shared<wincompat::Event>(true, false);
    }
    LSTATUS status =
        withOpenKey(key, false, KEY_NOTIFY, [&](Store& store, Store::Transaction&, OpenKey& open) -> LSTATUS {
            std::uint64_t baseline = store.changeCounter();
            addWatch(key, sides(open.ref), watchSubtree != FALSE, filter, baseline, signal);
            return ERROR_SUCCESS;
        });
    if (status == ERROR_SUCCESS && !asynchronous)
        signal->wait(INFINITE);
    return status;
}
