// Makes a bus client with its default constructor (so the bus library is looked for in this program's
// folder, then in the module host's install folder), sends itself one message through it, and writes
// the outcome into the file named by its argument: "delivered", "not delivered", or the text of the
// exception that the constructor threw.
#include "messaging/message/MessageBusClient.h"

#include "module/status/ModuleException.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string tryTheBus() {
    try {
        Ostrel::MessageBusClient client;
        bool delivered = false;
        client.subscribe(L"probe.self", L"self", [&delivered](std::shared_ptr<Ostrel::Message>) {
            delivered = true;
            return MODULE_STATUS_SUCCESS;
        });
        // The test libraries' bus delivers on the publishing thread.
        client.publish(Ostrel::Message::create(L"probe.self", L"", L""));
        return delivered ? "delivered" : "not delivered";
    } catch (const Ostrel::ModuleException& exception) {
        return exception.what();
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    std::ofstream(std::filesystem::path(argv[1])) << tryTheBus();
    return 0;
}
