// The real transport: the record as JSON text to the suite's telemetry COM server, which is created
// afresh, inside the multithreaded apartment, for every availability test and every send.
#pragma once

#include "messaging/AnalyticsAPI/CBaseTransport.h"
#include "messaging/AnalyticsAPI/ComAPI.h"
#include "messaging/AnalyticsAPI/IFormatter.h"
#include "messaging/AnalyticsAPI/TelemetryServer.h"

#include <memory>

namespace Ostrel::Analytics {

class CLegacyTransport : public internal::CBaseTransport {
public:
    // A zero class id stands for the default server class, CLSID_TelemetryServer. An empty com is
    // replaced by a plain one.
    explicit CLegacyTransport(const CLSID& classId = GUID_NULL, std::shared_ptr<ComAPI> com = nullptr);

    // Whether the server can be created (it is released at once).
    bool IsAvailable() override;
    // Formats the record and hands the text to the server; true when the server's result is not
    // negative. An empty record is not sent. Throws std::bad_alloc when the texts cannot be allocated.
    bool Send(const TelemetryRecord& record) override;
    void Close() override {}

    const CLSID& GetClassId() const { return m_classId; }

private:
    struct ServerRelease {
        void operator()(ITelemetryServer* server) const { server->Release(); }
    };
    using ServerPtr = std::unique_ptr<ITelemetryServer, ServerRelease>;

    // CoCreateInstance(class id, null, CLSCTX_ALL, IID_ITelemetryServer); empty on failure.
    ServerPtr CreateServer();

    CLSID m_classId;
    std::shared_ptr<ComAPI> m_com;
    std::unique_ptr<IFormatter> m_formatter;
};

} // namespace Ostrel::Analytics
