// Turns one toast activation into bus traffic: the activation message, then either the "publish" actions
// that the launch arguments describe or, without actions, the module's activation message. One actor per
// process; activations reach it one at a time, so it takes no lock.
#pragma once

#include "adaptor/UserInput.h"

#include "messaging/json/JSONFormatter.h"
#include "messaging/message/MessageBus.h"

#include "module/status/ModuleStatus.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Dravik {

class AlertActor {
public:
    // Runs one action with its arguments object as compact JSON text.
    using ActionHandler = std::function<ModuleStatus(std::wstring)>;
    // Makes the bus client on first need; an empty result means no bus.
    using BusFactory = std::function<std::shared_ptr<Ostrel::MessageBus>()>;

    // An empty bus is made on first need by Ostrel::MessageBusClient::getInstance and kept.
    explicit AlertActor(std::shared_ptr<Ostrel::MessageBus> bus);
    // As above, with the bus made on first need by busFactory.
    AlertActor(std::shared_ptr<Ostrel::MessageBus> bus, BusFactory busFactory);
    AlertActor(const AlertActor&) = delete;
    AlertActor& operator=(const AlertActor&) = delete;
    virtual ~AlertActor();

    // Publishes the activation message with arguments unchanged, then runs the actions of arguments whose
    // idList matches an input's value. 0 when the actions ran, the publish result when there were none,
    // else MODULE_STATUS_UNSUCCESSFUL.
    ModuleStatus performActions(std::wstring arguments, const UserInputList& inputs);

    // The "publish" handler: publishes messageName from publisher with userData.
    ModuleStatus publishMessage(std::wstring arguments);

    // Readers of one action object; each gives the getter's result.
    bool getActionType(const Ostrel::JSONFormatter& action, std::wstring& type) const;
    bool getActionArguments(const Ostrel::JSONFormatter& action, Ostrel::JSONFormatter& arguments) const;
    bool getActionIdList(const Ostrel::JSONFormatter& action, std::vector<std::wstring>& idList) const;

private:
    void registerActionHandlers();
    // Makes the bus when there is none yet; false when it cannot be had.
    bool ensureBus();
    ModuleStatus publishWithResult(const std::wstring& name, const std::wstring& publisher,
                                   const std::wstring& data) const;

    std::shared_ptr<Ostrel::MessageBus> m_bus;
    BusFactory m_busFactory;
    std::unordered_map<std::wstring, ActionHandler> m_handlers;
};

} // namespace Dravik
