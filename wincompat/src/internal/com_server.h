// Local COM servers on this machine (docs/wincompat/com.md): where servers announce their classes, how a
// client tells a live server from a dead one, and the calls between proxies and stubs.
//
// Each server process is one instance with an id "<pid>-<random>". In <root>/run/com it keeps:
//   <id>.lock           locked (flock, exclusive) for as long as the process lives
//   <id>.ipc            its ZeroMQ socket (ROUTER)
//   {CLSID}.<id>.class  one empty file per class it serves right now (registered and not suspended)
#pragma once

#include "internal/com_wire.h"

#include "wincompat/combaseapi.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zmq {
class context_t;
}

namespace wincompat::com {

// The ZeroMQ context of COM's sockets in this process (never destroyed: the server thread serves until the
// process ends).
zmq::context_t& comContext();

std::filesystem::path serversFolder();
std::filesystem::path instanceSocket(const std::string& instance);
std::filesystem::path instanceLock(const std::string& instance);
std::filesystem::path classFile(REFCLSID clsid, const std::string& instance);

// True while the instance's process lives (its lock is held).
bool instanceAlive(const std::string& instance);
// The live instances that announce clsid now; the files of dead ones are removed on the way.
std::vector<std::string> instancesServing(REFCLSID clsid);

// Server side (com_server_endpoint.cpp): this process's instance id, made with its lock and socket on first
// use; empty when the socket cannot be served (the HRESULT says why).
HRESULT ownInstance(std::string& instance);
// Announces or withdraws one class of this process.
void announceClass(REFCLSID clsid, bool available);

// Client side (com_proxy_call.cpp): sends request to the instance and waits for its reply. While waiting it
// checks that the server lives: a dead server gives HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE).
HRESULT callInstance(const std::string& instance, const std::string& request, std::string& reply);

// Client side (com_proxy_start.cpp): what a creator that starts a server waits on. Made before the start, so
// that no announcement is missed: it watches the servers' folder (inotify) and the started process (a
// process descriptor), and looks every 20 ms instead when either cannot be watched.
class ServerStartWatch {
public:
    ServerStartWatch();
    ~ServerStartWatch();
    ServerStartWatch(const ServerStartWatch&) = delete;
    ServerStartWatch& operator=(const ServerStartWatch&) = delete;

    // Follows the started process; false when it has ended already.
    bool follow(DWORD processId);
    // Waits until a file is made in the servers' folder, the process ends or the deadline passes; true
    // when the process ended.
    bool wait(std::chrono::steady_clock::time_point deadline);

private:
    int folder_ = -1;
    int process_ = -1;
};

// Client side (com_proxy_create.cpp): the local-server branch of CoCreateInstance.
HRESULT createLocalServerObject(REFCLSID clsid, REFIID riid, void** object);
// The proxy of one object in a server (com_proxy_activation.cpp), with one reference.
IUnknown* makeActivationProxy(const std::string& instance, std::uint64_t object, bool hasActivation);

// Server side (com_server_classes.cpp): what the endpoint asks of the class table. Runs a creation request
// for clsid on the registering thread and gives the reply bytes to done (on any thread).
void serveCreateInstance(REFCLSID clsid, REFIID riid, std::function<void(std::string)> done);

// Server side (com_server_objects.cpp): the objects this process made for clients, and their stubs.
std::uint64_t exportObject(IUnknown* object, DWORD threadId, bool multithreaded);
void serveObjectCall(Operation operation, std::string request, std::function<void(std::string)> done);

} // namespace wincompat::com
