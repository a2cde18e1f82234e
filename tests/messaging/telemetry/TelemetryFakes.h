// Substitutes for the telemetry tests: a transport that keeps what it is given, a scope that installs
// transports in the process-wide lists, and a COM layer with a server object that log every call.
#pragma once

#include "messaging/AnalyticsAPI/CBaseTransport.h"
#include "messaging/AnalyticsAPI/ComAPI.h"
#include "messaging/AnalyticsAPI/TelemetryServer.h"
#include "messaging/AnalyticsAPI/Transports.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tova::test {

using Ostrel::TelemetryRecord;

class RecordingTransport : public Ostrel::Analytics::internal::CBaseTransport {
public:
    explicit RecordingTransport(std::wstring name = L"Recording", std::int32_t version = 7,
                                bool available = true)
        : CBaseTransport(std::move(name), version), m_available(available) {}

    bool IsAvailable() override {
        std::lock_guard lock(m_mutex);
        ++m_availabilityTests;
        return m_available;
    }
    bool Send(const TelemetryRecord& record) override {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
        return m_result;
    }
    void Close() override {
        std::lock_guard lock(m_mutex);
        ++m_closes;
    }

    void setResult(bool result) {
        std::lock_guard lock(m_mutex);
        m_result = result;
    }
    std::vector<TelemetryRecord> records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    int closes() const {
        std::lock_guard lock(m_mutex);
        return m_closes;
    }
    int availabilityTests() const {
        std::lock_guard lock(m_mutex);
        return m_availabilityTests;
    }

private:
    mutable std::mutex m_mutex;
    bool m_available;
    bool m_result = true;
    std::vector<TelemetryRecord> m_records;
    int m_closes = 0;
    int m_availabilityTests = 0;
};

// Replaces the process-wide transport lists for a scope.
class TransportListsScope {
public:
    TransportListsScope(Ostrel::Analytics::TransportList custom, Ostrel::Analytics::TransportList defaults)
        : m_custom(std::exchange(Ostrel::Analytics::customTransports, std::move(custom))),
          m_defaults(std::exchange(Ostrel::Analytics::defaultTransports, std::move(defaults))) {}
    // Only the custom list, in front of the system's defaults.
    explicit TransportListsScope(Ostrel::Analytics::TransportList custom)
        : TransportListsScope(std::move(custom), Ostrel::Analytics::defaultTransports) {}
    ~TransportListsScope() {
        Ostrel::Analytics::customTransports = std::move(m_custom);
        Ostrel::Analytics::defaultTransports = std::move(m_defaults);
    }
    TransportListsScope(const TransportListsScope&) = delete;
    TransportListsScope& operator=(const TransportListsScope&) = delete;

private:
    Ostrel::Analytics::TransportList m_custom;
    Ostrel::Analytics::TransportList m_defaults;
};

// A COM layer whose calls, and those of the server object it hands out, are written to one log.
class FakeCom : public Ostrel::Analytics::ComAPI {
public:
    struct Call {
        std::wstring first, record, last;
    };

    FakeCom() { m_server.owner = this; }

    HRESULT initResult = S_OK;
    HRESULT createResult = S_OK;
    HRESULT submitResult = S_OK;
    bool failAllocation = false;
    CLSID createdClass{};
    IID createdInterface{};
    DWORD createdContext = 0;
    std::vector<std::string> log;
    std::vector<Call> calls;
    int liveStrings = 0;

    HRESULT coInitializeEx(LPVOID reserved, DWORD coInit) override {
        log.push_back(reserved == nullptr && coInit == COINIT_MULTITHREADED ? "init" : "init?");
        return initResult;
    }
    void coUninitialize() override { log.push_back("uninit"); }
    HRESULT coCreateInstance(REFCLSID clsid, LPUNKNOWN, DWORD context, REFIID riid, LPVOID* object) override {
        log.push_back("create");
        createdClass = clsid;
        createdInterface = riid;
        createdContext = context;
        if (FAILED(createResult)) {
            *object = nullptr;
            return createResult;
        }
        m_server.references = 1;
        *object = static_cast<Ostrel::Analytics::ITelemetryServer*>(&m_server);
        return createResult;
    }
    BSTR sysAllocStringLen(const OLECHAR* text, UINT length) override {
        if (failAllocation && liveStrings == 1)
            return nullptr; // the second string fails
        ++liveStrings;
        return SysAllocStringLen(text, length);
    }
    void sysFreeString(BSTR text) override {
        if (text != nullptr) {
            --liveStrings;
            log.push_back("free");
        }
        SysFreeString(text);
    }
    int serverReferences() const { return m_server.references; }

private:
    struct Server : Ostrel::Analytics::ITelemetryServer {
        FakeCom* owner = nullptr;
        int references = 0;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
        ULONG STDMETHODCALLTYPE Release() override {
            owner->log.push_back("release");
            return static_cast<ULONG>(--references);
        }
        HRESULT STDMETHODCALLTYPE Submit(BSTR first, BSTR record, BSTR last) override {
            owner->log.push_back("submit");
            owner->calls.push_back({std::wstring(first, SysStringLen(first)),
                                    std::wstring(record, SysStringLen(record)),
                                    std::wstring(last, SysStringLen(last))});
            return owner->submitResult;
        }
    };

    Server m_server;
};

} // namespace tova::test
