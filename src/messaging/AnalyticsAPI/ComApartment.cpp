#include "messaging/AnalyticsAPI/ComApartment.h"

namespace Ostrel::Analytics {

ComApartment::ComApartment(std::shared_ptr<ComAPI> com) : m_com(std::move(com)) {
    if (!m_com)
        m_com = std::make_shared<ComAPI>();
}

ComApartment::~ComApartment() {
    Leave();
}

bool ComApartment::Enter() {
    if (m_entered)
        return true;
    m_result = m_com->coInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_entered = SUCCEEDED(m_result);
    return m_entered;
}

void ComApartment::Leave() {
    if (!m_entered)
        return;
    m_com->coUninitialize();
    m_entered = false;
}

} // namespace Ostrel::Analytics
