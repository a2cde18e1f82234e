// The objects this process made for clients in other processes, and their stubs: a Release or Activate
// request runs on the thread that made the object (through its message queue; directly for a
// multithreaded apartment).
#include "internal/com_message_queue.h"
#include "internal/com_server.h"

#include "wincompat/notificationactivationcallback.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace wincompat::com {
namespace {

struct Exported {
    IUnknown* object = nullptr;
    DWORD threadId = 0;
    bool multithreaded = false;
};

struct ObjectTable {
    std::mutex mutex;
    std::map<std::uint64_t, Exported> objects;
    std::uint64_t nextId = 1;
};

ObjectTable& objects() {
    static auto* instance = new ObjectTable; // requests may come in while the process ends
    return *instance;
}

std::string result(HRESULT value) {
    return WireWriter().i32(value).bytes();
}

std::string release(std::uint64_t id) {
    IUnknown* object = nullptr;
    {
        std::lock_guard lock(objects().mutex);
        auto found = objects().objects.find(id);
        if (found == objects().objects.end())
            return result(RPC_E_DISCONNECTED);
        object = found->second.object;
        objects().objects.erase(found);
    }
    object->Release();
    return result(S_OK);
}

std::string activate(std::uint64_t id, WireReader reader) {
    std::optional<std::wstring> appId;
    std::optional<std::wstring> arguments;
    std::uint32_t count = 0;
    if (!reader.text(appId) || !reader.text(arguments) || !reader.u32(count))
        return result(E_INVALIDARG);
    std::vector<std::optional<std::wstring>> texts;
    for (std::uint32_t i = 0; i < 2 * static_cast<std::uint64_t>(count); ++i) {
        std::optional<std::wstring> text;
        if (!reader.text(text))
            return result(E_INVALIDARG);
        texts.push_back(std::move(text));
    }
    if (!reader.atEnd())
        return result(E_INVALIDARG);
    auto pointer = [](const std::optional<std::wstring>& text) { return text ? text->c_str() : nullptr; };
    std::vector<NOTIFICATION_USER_INPUT_DATA> inputs(count);
    for (std::uint32_t i = 0; i < count; ++i)
        inputs[i] = {pointer(texts[2 * i]), pointer(texts[2 * i + 1])};

    IUnknown* object = nullptr;
    {
        std::lock_guard lock(objects().mutex);
        auto found = objects().objects.find(id);
        if (found == objects().objects.end())
            return result(RPC_E_DISCONNECTED);
        object = found->second.object;
        object->AddRef(); // kept through the call
    }
    INotificationActivationCallback* callback = nullptr;
    HRESULT outcome =
        object->QueryInterface(IID_INotificationActivationCallback, reinterpret_cast<void**>(&callback));
    if (SUCCEEDED(outcome) && callback != nullptr) {
        outcome = callback->Activate(pointer(appId), pointer(arguments), count == 0 ? nullptr : inputs.data(),
                                     count);
        callback->Release();
    } else if (SUCCEEDED(outcome)) {
        outcome = E_NOINTERFACE;
    }
    object->Release();
    return result(outcome);
}

} // namespace

std::uint64_t exportObject(IUnknown* object, DWORD threadId, bool multithreaded) {
    std::lock_guard lock(objects().mutex);
    std::uint64_t id = objects().nextId++;
    objects().objects.emplace(id, Exported{object, threadId, multithreaded});
    return id;
}

void serveObjectCall(Operation operation, std::string request, std::function<void(std::string)> done) {
    WireReader reader(request);
    std::uint8_t ignored = 0;
    std::uint64_t id = 0;
    if (!reader.u8(ignored) || !reader.u64(id))
        return done(result(E_INVALIDARG));
    Exported target;
    {
        std::lock_guard lock(objects().mutex);
        auto found = objects().objects.find(id);
        if (found == objects().objects.end())
            return done(result(RPC_E_DISCONNECTED));
        target = found->second;
    }
    // The request stays alive with the job; the reader looks into it.
    auto job = [operation, id, request = std::move(request), done] {
        WireReader fields(request);
        std::uint8_t op = 0;
        std::uint64_t same = 0;
        fields.u8(op);
        fields.u64(same);
        done(operation == Operation::Release ? release(id) : activate(id, fields));
    };
    if (target.multithreaded)
        return job();
    if (!postCall(target.threadId, job))
        done(result(RPC_E_DISCONNECTED));
}

} // namespace wincompat::com
