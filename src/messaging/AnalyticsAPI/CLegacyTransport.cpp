#include "messaging/AnalyticsAPI/CLegacyTransport.h"

#include "messaging/AnalyticsAPI/CJSONFormatter.h"
#include "messaging/AnalyticsAPI/ComApartment.h"

#include <new>

namespace Ostrel::Analytics {
namespace {

// One BSTR, freed through the COM wrapper that made it.
class OwnedBstr {
public:
    OwnedBstr(ComAPI& com, const std::wstring& text)
        : m_com(com), m_text(com.sysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (m_text == nullptr)
            throw std::bad_alloc();
    }
    ~OwnedBstr() { m_com.sysFreeString(m_text); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR get() const { return m_text; }

private:
    ComAPI& m_com;
    BSTR m_text;
};

} // namespace

CLegacyTransport::CLegacyTransport(const CLSID& classId, std::shared_ptr<ComAPI> com)
    : CBaseTransport(L"Legacy", 1), m_classId(classId == GUID_NULL ? CLSID_TelemetryServer : classId),
      m_com(std::move(com)), m_formatter(MakeJSONFormatter()) {
    if (!m_com)
        m_com = std::make_shared<ComAPI>();
}

CLegacyTransport::ServerPtr CLegacyTransport::CreateServer() {
    void* server = nullptr;
    HRESULT result = m_com->coCreateInstance(m_classId, nullptr, CLSCTX_ALL, IID_ITelemetryServer, &server);
    if (FAILED(result) || server == nullptr)
        return nullptr;
    return ServerPtr(static_cast<ITelemetryServer*>(server));
}

bool CLegacyTransport::IsAvailable() {
    ComApartment apartment(m_com);
    apartment.Enter();
    bool created = CreateServer() != nullptr;
    apartment.Leave();
    return created;
}

bool CLegacyTransport::Send(const TelemetryRecord& record) {
    if (!m_formatter)
        return false;
    // Destroyed in reverse: the strings are freed, the server released, then the apartment left.
    ComApartment apartment(m_com);
    apartment.Enter();
    ServerPtr server = CreateServer();
    if (!server)
        return false;
    std::wstring text;
    if (!m_formatter->Format(record, text))
        return false;
    OwnedBstr first(*m_com, std::wstring());
    OwnedBstr json(*m_com, text);
    OwnedBstr last(*m_com, std::wstring());
    return SUCCEEDED(server->Submit(first.get(), json.get(), last.get()));
}

} // namespace Ostrel::Analytics
