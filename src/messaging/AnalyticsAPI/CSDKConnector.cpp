#include "messaging/AnalyticsAPI/CSDKConnector.h"

#include "foundation/config/CommonReplacements.h"
#include "messaging/AnalyticsAPI/CNullTransport.h"
#include "messaging/AnalyticsAPI/Transports.h"

namespace Ostrel::Analytics {

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::mutex& CSDKConnector::TransportMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<internal::ITransport> CSDKConnector::FirstAvailable(const TransportList& list) {
    for (const auto& transport : list) {
        if (!transport)
            continue;
        if (transport->IsAvailable())
            return transport;
        transport->Close();
    }
    return nullptr;
}

std::shared_ptr<internal::ITransport> CSDKConnector::SelectTransport() {
    std::lock_guard lock(TransportMutex());
    if (auto transport = FirstAvailable(customTransports))
        return transport;
    if (auto transport = FirstAvailable(defaultTransports))
        return transport;
    return std::make_shared<CNullTransport>();
}

bool CSDKConnector::Connect() {
    m_transport.reset();
    m_transport = SelectTransport();
    return m_transport != nullptr;
}

std::wstring CSDKConnector::EscapedCallerPath() {
    std::wstring path = L"$(App.Path)";
    Tembra::CommonReplacements().Replace(path);
    return ReplaceAll(std::move(path), L"\\", L"\\\\");
}

void CSDKConnector::AddCommonFields(TelemetryRecord& record, internal::ITransport& transport) {
    record[L"__caller.name"] = EscapedCallerPath();
    record[L"__transport.name"] = transport.GetName() + L" v" + std::to_wstring(transport.GetVersion());
}

bool CSDKConnector::Send(TelemetryRecord& record) {
    if (!m_transport)
        return false;
    AddCommonFields(record, *m_transport);
    return m_transport->Send(record);
}

void CSDKConnector::Disconnect() {
    if (!m_transport)
        return;
    m_transport->Close();
    m_transport.reset();
}

} // namespace Ostrel::Analytics
