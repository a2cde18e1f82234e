// A guard on the calling thread's COM apartment: Enter joins the multithreaded apartment, Leave (or the
// destructor) undoes a join that succeeded. A thread that is already in a single-threaded apartment stays
// there: the join fails and nothing is undone.
#pragma once

#include "messaging/AnalyticsAPI/ComAPI.h"

#include <memory>

namespace Ostrel::Analytics {

class ComApartment {
public:
    explicit ComApartment(std::shared_ptr<ComAPI> com);
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // CoInitializeEx(null, COINIT_MULTITHREADED); true when its result is not negative (S_OK, S_FALSE).
    bool Enter();
    // CoUninitialize when Enter succeeded.
    void Leave();

    HRESULT GetResult() const { return m_result; }
    bool IsEntered() const { return m_entered; }

private:
    std::shared_ptr<ComAPI> m_com;
    HRESULT m_result = S_OK;
    bool m_entered = false;
};

} // namespace Ostrel::Analytics
