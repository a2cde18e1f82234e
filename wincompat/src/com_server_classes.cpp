// The class objects this process registered for other processes (CoRegisterClassObject and its
// companions), the server-process reference count, and creation requests run on the registering thread.
#include "internal/apartment.h"
#include "internal/com_message_queue.h"
#include "internal/com_server.h"

#include "wincompat/combaseapi.h"
#include "wincompat/notificationactivationcallback.h"
#include "wincompat/process.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace wincompat::com {
namespace {

struct Registration {
    DWORD cookie = 0;
    CLSID clsid{};
    IUnknown* factory = nullptr;
    DWORD threadId = 0;
    bool multithreaded = false;
    bool singleUse = false;
    bool suspended = false;
    bool used = false;

    bool available() const { return !suspended && !(singleUse && used); }
};

struct ClassTable {
    std::mutex mutex;
    std::vector<Registration> entries;
    DWORD nextCookie = 1;
    ULONG serverReferences = 0;
};

ClassTable& table() {
    static auto* instance = new ClassTable; // requests may come in while the process ends
    return *instance;
}

bool sameGuid(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Announces clsid while one of its registrations is available. Called with the table's lock held.
void refresh(ClassTable& classes, REFCLSID clsid) {
    bool available = std::any_of(classes.entries.begin(), classes.entries.end(), [&](const Registration& r) {
        return sameGuid(r.clsid, clsid) && r.available();
    });
    announceClass(clsid, available);
}

void suspendAll(ClassTable& classes) {
    for (auto& entry : classes.entries)
        entry.suspended = true;
    for (const auto& entry : classes.entries)
        refresh(classes, entry.clsid);
}

std::string failure(HRESULT result) {
    return WireWriter().i32(result).bytes();
}

// Makes one object through the factory; on the registering thread.
std::string createObject(IUnknown* factoryObject, const IID& riid, DWORD threadId, bool multithreaded) {
    IClassFactory* factory = nullptr;
    HRESULT result = factoryObject->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factoryObject->Release();
    if (FAILED(result) || factory == nullptr)
        return failure(FAILED(result) ? result : E_NOINTERFACE);
    IUnknown* object = nullptr;
    result = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    factory->Release();
    if (FAILED(result) || object == nullptr)
        return failure(FAILED(result) ? result : E_UNEXPECTED);

    // Only IUnknown and the activation callback have a proxy.
    IUnknown* activation = nullptr;
    bool hasActivation = SUCCEEDED(
        object->QueryInterface(IID_INotificationActivationCallback, reinterpret_cast<void**>(&activation)));
    if (activation != nullptr)
        activation->Release();
    bool proxied = sameGuid(riid, IID_IUnknown) ||
                   (sameGuid(riid, IID_INotificationActivationCallback) && hasActivation);
    if (!proxied) {
        object->Release();
        return failure(E_NOINTERFACE);
    }
    std::uint64_t id = exportObject(object, threadId, multithreaded);
    return WireWriter().i32(S_OK).u64(id).u8(hasActivation ? 1 : 0).bytes();
}

} // namespace

void serveCreateInstance(REFCLSID clsid, REFIID riid, std::function<void(std::string)> done) {
    ClassTable& classes = table();
    IUnknown* factory = nullptr;
    DWORD threadId = 0;
    bool multithreaded = false;
    {
        std::lock_guard lock(classes.mutex);
        auto entry = std::find_if(classes.entries.begin(), classes.entries.end(), [&](const Registration& r) {
            return sameGuid(r.clsid, clsid) && r.available();
        });
        if (entry == classes.entries.end()) {
            bool known = std::any_of(classes.entries.begin(), classes.entries.end(),
                                     [&](const Registration& r) { return sameGuid(r.clsid, clsid); });
            return done(failure(known ? CO_E_SERVER_STOPPING : REGDB_E_CLASSNOTREG));
        }
        entry->used = true;
        if (entry->singleUse)
            refresh(classes, clsid);
        factory = entry->factory;
        factory->AddRef();
        threadId = entry->threadId;
        multithreaded = entry->multithreaded;
    }
    IID iid = riid;
    if (multithreaded)
        return done(createObject(factory, iid, threadId, true));
    auto job = [factory, iid, threadId, done] { done(createObject(factory, iid, threadId, false)); };
    if (!postCall(threadId, job)) {
        factory->Release();
        done(failure(CO_E_SERVER_STOPPING));
    }
}

} // namespace wincompat::com

using wincompat::com::table;

HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN factory, DWORD clsContext, DWORD flags,
                                     LPDWORD cookie) {
    if (cookie != nullptr)
        *cookie = 0;
    if (factory == nullptr || cookie == nullptr || (clsContext & CLSCTX_LOCAL_SERVER) == 0)
        return E_INVALIDARG;
    auto apartment = wincompat::currentApartment();
    if (!apartment)
        return CO_E_NOTINITIALIZED;
    std::string instance;
    if (HRESULT started = wincompat::com::ownInstance(instance); FAILED(started))
        return started;
    bool multithreaded = *apartment == wincompat::ApartmentKind::MultiThreaded;
    if (!multithreaded)
        wincompat::com::ensureMessageQueue();

    auto& classes = table();
    std::lock_guard lock(classes.mutex);
    wincompat::com::Registration entry;
    entry.cookie = classes.nextCookie++;
    entry.clsid = clsid;
    entry.factory = factory;
    entry.threadId = GetCurrentThreadId();
    entry.multithreaded = multithreaded;
    entry.singleUse = (flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0;
    entry.suspended = (flags & REGCLS_SUSPENDED) != 0;
    factory->AddRef();
    classes.entries.push_back(entry);
    wincompat::com::refresh(classes, clsid);
    *cookie = entry.cookie;
    return S_OK;
}

HRESULT WINAPI CoRevokeClassObject(DWORD cookie) {
    auto& classes = table();
    IUnknown* factory = nullptr;
    {
        std::lock_guard lock(classes.mutex);
        auto entry = std::find_if(classes.entries.begin(), classes.entries.end(),
                                  [&](const wincompat::com::Registration& r) { return r.cookie == cookie; });
        if (entry == classes.entries.end())
            return CO_E_OBJNOTREG;
        factory = entry->factory;
        CLSID clsid = entry->clsid;
        classes.entries.erase(entry);
        wincompat::com::refresh(classes, clsid);
    }
    factory->Release();
    return S_OK;
}

HRESULT WINAPI CoResumeClassObjects() {
    auto& classes = table();
    std::lock_guard lock(classes.mutex);
    for (auto& entry : classes.entries)
        entry.suspended = false;
    for (const auto& entry : classes.entries)
        wincompat::com::refresh(classes, entry.clsid);
    return S_OK;
}

HRESULT WINAPI CoSuspendClassObjects() {
    auto& classes = table();
    std::lock_guard lock(classes.mutex);
    wincompat::com::suspendAll(classes);
    return S_OK;
}

ULONG WINAPI CoAddRefServerProcess() {
    auto& classes = table();
    std::lock_guard lock(classes.mutex);
    return ++classes.serverReferences;
}

ULONG WINAPI CoReleaseServerProcess() {
    auto& classes = table();
    std::lock_guard lock(classes.mutex);
    if (classes.serverReferences == 0)
        return 0;
    if (--classes.serverReferences == 0)
        wincompat::com::suspendAll(classes);
    return classes.serverReferences;
}
