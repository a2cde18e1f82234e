// A program on the machine's bus through the bus client's default constructor (so "Ombrel.dll" is taken
// from this program's folder). One mode per run:
//   respond     answers "tova.test.ask" with "answer:<data>" and echoes "tova.test.note" as
//               "tova.test.note.seen";
//   relay       answers "tova.test.nested" from inside its handler: it asks "tova.test.ask" with
//               "inner:<data>", waits for that reply on the delivery thread, and answers with
//               "nested:<the inner reply's data>";
//   request     asks "tova.test.ask" with "hello", sends "tova.test.note" and waits for its echo;
//   nested      asks "tova.test.nested" with "deep";
//   unanswered  asks "tova.test.nobody" with a time-out of 300 ms, once waiting on the Reply and once with
//               a completion.
// The serving modes say "tova.test.ready" (data: the mode) once subscribed and end on "tova.test.quit".
// The asking modes publish what they saw as "tova.test.result" and end with 0 when it was what they
// expected. Every wait has a deadline.
#include "messaging/message/MessageBusClient.h"

#include "module/status/ModuleException.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

using Ostrel::Message;
using Ostrel::MessageBusClient;
using Ostrel::Reply;

constexpr std::uint64_t requestTimeoutMs = 20000;
constexpr auto longestWait = std::chrono::minutes(2);

// A flag with a text, set once from any thread.
class Signal {
public:
    void set(const std::wstring& text) {
        {
            std::lock_guard lock(m_lock);
            if (!m_text)
                m_text = text;
        }
        m_changed.notify_all();
    }
    std::optional<std::wstring> waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, limit, [this] { return m_text.has_value(); });
        return m_text;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::wstring> m_text;
};

std::wstring number(unsigned long value) {
    return std::to_wstring(value);
}

// The data of a synchronous request's reply, or "status=<n>" when there is none.
std::wstring ask(MessageBusClient& client, const std::wstring& name, const std::wstring& data,
                 std::uint64_t timeoutMs, bool* replyFlag = nullptr) {
    std::shared_ptr<Reply> reply;
    const ModuleStatus sent = client.request(Message::create(name, L"", data), reply, timeoutMs);
    if (sent != MODULE_STATUS_SUCCESS)
        return L"refused=" + number(sent);
    const Ostrel::ReplyStatus status = reply->wait();
    if (status != Ostrel::REPLY_STATUS_SUCCESS)
        return L"status=" + number(status);
    if (replyFlag != nullptr)
        *replyFlag = reply->getMessage()->getHeader()->testFlag(Ostrel::MessageFlag::Reply);
    return reply->getMessage()->getData();
}

int serve(MessageBusClient& client, Signal& quit, const std::wstring& mode) {
    bool subscribed = client.subscribe(L"tova.test.quit", L"quit", [&quit](std::shared_ptr<Message>) {
        quit.set(L"quit");
        return MODULE_STATUS_SUCCESS;
    }) == MODULE_STATUS_SUCCESS;
    MessageBusClient* self = &client;
    if (mode == L"respond") {
        subscribed = subscribed &&
                     client.subscribe(L"tova.test.ask", L"ask",
                                      [self](std::shared_ptr<Message> request) {
                                          return self->publish(request->createReply(
                                              L"tova.test.answer", L"", L"answer:" + request->getData()));
                                      }) == MODULE_STATUS_SUCCESS &&
                     client.subscribe(L"tova.test.note", L"note", [self](std::shared_ptr<Message> note) {
                         return self->publish(Message::create(L"tova.test.note.seen", L"", note->getData()));
                     }) == MODULE_STATUS_SUCCESS;
    } else if (mode == L"relay") {
        subscribed =
            subscribed &&
            client.subscribe(L"tova.test.nested", L"nested", [self](std::shared_ptr<Message> request) {
                // Blocks this delivery until the inner reply is in.
                const std::wstring inner =
                    ask(*self, L"tova.test.ask", L"inner:" + request->getData(), requestTimeoutMs);
                return self->publish(
                    request->createReply(L"tova.test.nested.answer", L"", L"nested:" + inner));
            }) == MODULE_STATUS_SUCCESS;
    } else {
        return 2;
    }
    if (!subscribed)
        return 3;
    client.publish(Message::create(L"tova.test.ready", L"", mode));
    return quit.waitFor(longestWait) ? 0 : 4;
}

int request(MessageBusClient& client, Signal& seen) {
    if (client.subscribe(L"tova.test.note.seen", L"seen", [&seen](std::shared_ptr<Message> note) {
            seen.set(note->getData());
            return MODULE_STATUS_SUCCESS;
        }) != MODULE_STATUS_SUCCESS)
        return 3;
    bool replyFlag = false;
    const std::wstring reply = ask(client, L"tova.test.ask", L"hello", requestTimeoutMs, &replyFlag);
    client.publish(Message::create(L"tova.test.note", L"", L"n1"));
    const std::wstring echo = seen.waitFor(longestWait).value_or(L"none");
    client.publish(Message::create(
        L"tova.test.result", L"", L"reply=" + reply + L";replyFlag=" + number(replyFlag) + L";echo=" + echo));
    return reply == L"answer:hello" && echo == L"n1" ? 0 : 5;
}

int nested(MessageBusClient& client) {
    const std::wstring reply = ask(client, L"tova.test.nested", L"deep", requestTimeoutMs);
    client.publish(Message::create(L"tova.test.result", L"", L"reply=" + reply));
    return reply == L"nested:answer:inner:deep" ? 0 : 5;
}

int unanswered(MessageBusClient& client) {
    std::shared_ptr<Reply> reply;
    if (client.request(Message::create(L"tova.test.nobody", L"", L"sync"), reply, 300) !=
        MODULE_STATUS_SUCCESS)
        return 3;
    const Ostrel::ReplyStatus waited = reply->wait();

    // The completion runs only when the bus reports the request's end.
    auto completed = std::make_shared<std::promise<Ostrel::ReplyStatus>>();
    if (client.requestAsync(
            Message::create(L"tova.test.nobody", L"", L"async"),
            [completed](std::shared_ptr<Reply> done) { completed->set_value(done->getStatus()); },
            300) != MODULE_STATUS_SUCCESS)
        return 3;
    auto outcome = completed->get_future();
    const std::wstring async = outcome.wait_for(longestWait) == std::future_status::ready
                                   ? number(outcome.get())
                                   : std::wstring(L"none");
    client.publish(Message::create(L"tova.test.result", L"", L"sync=" + number(waited) + L";async=" + async));
    return waited == Ostrel::REPLY_STATUS_TIMEOUT && async == L"2" ? 0 : 5;
}

int run(const std::wstring& mode) {
    // Made before the client, so they outlive it and with it every delivery that may touch them.
    Signal signal;
    MessageBusClient client;
    if (mode == L"request")
        return request(client, signal);
    if (mode == L"nested")
        return nested(client);
    if (mode == L"unanswered")
        return unanswered(client);
    return serve(client, signal, mode);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    try {
        return run(argv[1]);
    } catch (const Ostrel::ModuleException& exception) {
        std::fprintf(stderr, "messaging_bus_peer: %s\n", exception.what());
        return 6;
    }
}
