// Hands one record to the first available transport, after adding the keys that name the caller and the
// transport. A connector serves one send: Connect, Send, Disconnect.
#pragma once

#include "messaging/AnalyticsAPI/ITransport.h"
#include "messaging/AnalyticsAPI/TelemetryRecord.h"

#include <memory>
#include <mutex>
#include <string>

namespace Ostrel::Analytics {

// text with every occurrence of from replaced by to (exact matching, left to right, never rescanned).
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to);

class CSDKConnector {
public:
    CSDKConnector() = default;
    virtual ~CSDKConnector() = default;
    CSDKConnector(const CSDKConnector&) = delete;
    CSDKConnector& operator=(const CSDKConnector&) = delete;

    // Drops any transport held and holds SelectTransport(); true when one is held (always).
    virtual bool Connect();
    // False without a transport; otherwise sets the common fields on the record and returns the
    // transport's Send.
    virtual bool Send(TelemetryRecord& record);
    // Closes and drops the transport held.
    virtual void Disconnect();
    // Under TransportMutex: the first available custom transport, else the first available default one,
    // else a new null transport.
    virtual std::shared_ptr<internal::ITransport> SelectTransport();

    // "__caller.name" (EscapedCallerPath) and "__transport.name" ("<name> v<version>").
    static void AddCommonFields(TelemetryRecord& record, internal::ITransport& transport);
    // The program's path ("$(App.Path)") with every backslash doubled.
    static std::wstring EscapedCallerPath();
    // The first transport of the list that is available; each one passed over is closed.
    static std::shared_ptr<internal::ITransport> FirstAvailable(const TransportList& list);
    static std::mutex& TransportMutex();

private:
    std::shared_ptr<internal::ITransport> m_transport;
};

} // namespace Ostrel::Analytics
