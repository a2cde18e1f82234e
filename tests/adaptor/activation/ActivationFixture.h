// An alert actor whose bus client publishes on the in-process loopback bus, and what the bus was given.
#pragma once

#include "adaptor/AlertActor.h"

#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"

#include "bus/LoopbackBus.h"
#include "bus/Published.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tova::test {

class ActivationFixture : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }

    // A new client on a connection of its own.
    std::shared_ptr<Ostrel::MessageBusClient> makeClient() {
        auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(bus.openHandle(0), LoopbackBus::functions());
        return std::make_shared<Ostrel::MessageBusClient>(shim, nullptr);
    }

    // Everything published on the bus since the last forgetPublished, in order.
    std::vector<Published> published() const {
        std::vector<Published> messages;
        std::vector<LoopbackBus::Call> calls = bus.calls();
        for (std::size_t i = m_forgotten; i < calls.size(); ++i)
            if (calls[i].entry == L"publish")
                messages.push_back({calls[i].name, calls[i].publisher, calls[i].data});
        return messages;
    }
    void forgetPublished() { m_forgotten = bus.calls().size(); }

    static Published activated(const std::wstring& arguments) {
        return {L"TovaModule.Toast.Activated", L"ComActivator", arguments};
    }
    static Published moduleActivated(const std::wstring& arguments) {
        return {L"tova.activated", L"ComActivator", arguments};
    }

    // Before anything that may log: the client logs as it is made.
    LogCapture& capture = LogCapture::install();
    LoopbackBus bus;
    std::size_t m_forgotten = 0;
    Dravik::AlertActor actor{makeClient()};
};

} // namespace tova::test
