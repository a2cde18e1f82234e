// The name and version every transport carries.
#pragma once

#include "messaging/AnalyticsAPI/ITransport.h"

#include <cstdint>
#include <string>

namespace Ostrel::Analytics::internal {

class CBaseTransport : public ITransport {
public:
    CBaseTransport(std::wstring name, std::int32_t version) : m_name(std::move(name)), m_version(version) {}

    std::wstring GetName() override { return m_name; }
    std::int32_t GetVersion() override { return m_version; }

private:
    std::wstring m_name;
    std::int32_t m_version;
};

} // namespace Ostrel::Analytics::internal
