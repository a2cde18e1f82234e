// The manager object: its collaborators and their defaults.
#include "module/Common/ToastManager.h"

#include "foundation/platform/ProcessAPI.h"
#include "foundation/platform/WTSAPI.h"
#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/MessageBusClient.h"
#include "module/Common/ToastEventHandler.h"
#include "module/Common/ToastManagerShim.h"

namespace Ostrel {

ToastManager::ToastManager(std::shared_ptr<MessageBus> bus, std::shared_ptr<AnalyticsWrapper> analytics,
                           std::shared_ptr<ToastEventHandlerFactory> handlerFactory,
                           std::shared_ptr<ToastManagerShim> shim, std::shared_ptr<ProcessAPI> process,
                           std::shared_ptr<WTSAPI> sessions)
    : m_bus(std::move(bus)), m_analytics(std::move(analytics)), m_handlerFactory(std::move(handlerFactory)),
      m_shim(std::move(shim)), m_process(std::move(process)), m_sessions(std::move(sessions)) {
    if (!m_handlerFactory)
        m_handlerFactory = std::make_shared<ToastEventHandlerFactory>();
    if (!m_analytics)
        m_analytics = std::make_shared<AnalyticsWrapper>();
    if (!m_bus)
        m_bus = std::make_shared<MessageBusClient>();
    if (!m_shim)
        m_shim = std::make_shared<ToastManagerShim>(nullptr, nullptr, nullptr, nullptr);
    if (!m_process)
        m_process = std::make_shared<ProcessAPI>();
    if (!m_sessions)
        m_sessions = std::make_shared<WTSAPI>();
}

ToastManager::~ToastManager() = default;

} // namespace Ostrel
