#include "module/Module/JobQueue.h"

#include <utility>

namespace Ostrel {

void JobQueue::push(Job job) {
    {
        std::lock_guard lock(m_lock);
        if (!m_accepting)
            return; // the job goes with this call
        m_jobs.push_back(std::move(job));
    }
    m_itemSignal.notify_one();
}

bool JobQueue::pop(Job& job) {
    std::unique_lock lock(m_lock);
    if (m_closed)
        return false;
    while (m_jobs.empty()) {
        m_itemSignal.wait(lock);
        if (m_closed)
            return false;
    }
    job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return true;
}

void JobQueue::close() {
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_accepting = false;
    }
    m_itemSignal.notify_all();
}

} // namespace Ostrel
