// Construction, the single-property operations and the typed setters and getters.
#include "messaging/settings/SettingsManagerClient.h"

#include "messaging/message/MessageBusClient.h"
#include "messaging/settings/SettingsManagerClientImpl.h"
#include "messaging/settings/SettingsMessageKeys.h"
#include "messaging/settings/SettingsText.h"

#include <string>
#include <utility>

namespace Ostrel {

namespace {

JSONFormatter setRequest(const std::wstring& name, const std::wstring& value, bool isVolatile) {
    JSONFormatter request;
    request.setString(SettingsMessageKeys::name, name);
    request.setString(SettingsMessageKeys::value, value);
    request.setBool(SettingsMessageKeys::isVolatile, isVolatile);
    return request;
}

std::wstring boolText(bool value) {
    return value ? L"1" : L"0";
}

} // namespace

SettingsManagerClient::SettingsManagerClient(std::shared_ptr<MessageBus> bus) {
    if (!bus)
        bus = std::make_shared<MessageBusClient>();
    m_impl = std::make_unique<Impl>(std::move(bus));
}

SettingsManagerClient::~SettingsManagerClient() = default;

bool SettingsManagerClient::getProperty(const std::wstring& name, std::wstring& value,
                                        const std::uint64_t& timeoutMs) {
    JSONFormatter request;
    request.setString(SettingsMessageKeys::name, name);
    JSONFormatter replyObject;
    if (!m_impl->request(SettingsMessageKeys::getPropertyRequest, request, Impl::ReplyForm::Single,
                         {.function = L"Ostrel::SettingsManagerClient::getProperty",
                          .refused = L"Failed to make get property request. Error code: %ls(%lu)"},
                         replyObject, timeoutMs))
        return false;
    std::wstring text;
    if (!Impl::getPropertyValue(replyObject, text))
        return false;
    value = std::move(text);
    return true;
}

bool SettingsManagerClient::setProperty(const std::wstring& name, const std::wstring& value,
                                        const std::uint64_t& timeoutMs) {
    return m_impl->setProperty(setRequest(name, value, false), timeoutMs);
}

bool SettingsManagerClient::setVolatileProperty(const std::wstring& name, const std::wstring& value,
                                                const std::uint64_t& timeoutMs) {
    return m_impl->setProperty(setRequest(name, value, true), timeoutMs);
}

bool SettingsManagerClient::removeProperty(const std::wstring& name, const std::uint64_t& timeoutMs) {
    JSONFormatter request;
    request.setString(SettingsMessageKeys::name, name);
    JSONFormatter replyObject;
    return m_impl->request(SettingsMessageKeys::removePropertyRequest, request, Impl::ReplyForm::Single,
                           {.function = L"Ostrel::SettingsManagerClient::removeProperty",
                            .refused = L"Failed to make remove property request. Error code: %ls(%lu)",
                            .statusFalse = L"Settings Manager failed to remove property."},
                           replyObject, timeoutMs);
}

// Typed setters.

bool SettingsManagerClient::setPropertyDouble(const std::wstring& name, double value,
                                              const std::uint64_t& timeoutMs) {
    return setProperty(name, SettingsText::formatDouble(value), timeoutMs);
}

bool SettingsManagerClient::setPropertyULong(const std::wstring& name, std::uint32_t value,
                                             const std::uint64_t& timeoutMs) {
    return setProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setPropertyUInt64(const std::wstring& name, std::uint64_t value,
                                              const std::uint64_t& timeoutMs) {
    return setProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setPropertyUInt(const std::wstring& name, std::uint32_t value,
                                            const std::uint64_t& timeoutMs) {
    return setProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setPropertyInt64(const std::wstring& name, std::int64_t value,
                                             const std::uint64_t& timeoutMs) {
    return setProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setPropertyInt(const std::wstring& name, std::int32_t value,
                                           const std::uint64_t& timeoutMs) {
    return setProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setPropertyBool(const std::wstring& name, bool value,
                                            const std::uint64_t& timeoutMs) {
    return setProperty(name, boolText(value), timeoutMs);
}

bool SettingsManagerClient::setPropertyCstr(const std::wstring& name, const wchar_t* value,
                                            const std::uint64_t& timeoutMs) {
    if (value == nullptr)
        return false;
    return setProperty(name, std::wstring(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyDouble(const std::wstring& name, double value,
                                                      const std::uint64_t& timeoutMs) {
    return setVolatileProperty(name, SettingsText::formatDoubleFixed(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyULong(const std::wstring& name, std::uint32_t value,
                                                     const std::uint64_t& timeoutMs) {
    return setVolatileProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyUInt64(const std::wstring& name, std::uint64_t value,
                                                      const std::uint64_t& timeoutMs) {
    return setVolatileProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyUInt(const std::wstring& name, std::uint32_t value,
                                                    const std::uint64_t& timeoutMs) {
    return setVolatileProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyInt64(const std::wstring& name, std::int64_t value,
                                                     const std::uint64_t& timeoutMs) {
    return setVolatileProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyInt(const std::wstring& name, std::int32_t value,
                                                   const std::uint64_t& timeoutMs) {
    return setVolatileProperty(name, std::to_wstring(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyBool(const std::wstring& name, bool value,
                                                    const std::uint64_t& timeoutMs) {
    return setVolatileProperty(name, boolText(value), timeoutMs);
}

bool SettingsManagerClient::setVolatilePropertyCstr(const std::wstring& name, const wchar_t* value,
                                                    const std::uint64_t& timeoutMs) {
    if (value == nullptr)
        return false;
    return setVolatileProperty(name, std::wstring(value), timeoutMs);
}

// Typed getters: the text of getProperty, converted; the output is written only when both succeed.

namespace {

template <typename T, typename Convert>
bool getConverted(SettingsManagerClient& client, const std::wstring& name, T& value,
                  const std::uint64_t& timeoutMs, Convert convert,
                  bool (*tryConvert)(const std::function<void()>&)) {
    std::wstring text;
    if (!client.getProperty(name, text, timeoutMs))
        return false;
    T converted{};
    if (!tryConvert([&] { converted = convert(text); }))
        return false;
    value = converted;
    return true;
}

} // namespace

bool SettingsManagerClient::getPropertyDouble(const std::wstring& name, double& value,
                                              const std::uint64_t& timeoutMs) {
    return getConverted(*this, name, value, timeoutMs, SettingsText::toDouble, &Impl::tryConvert);
}

bool SettingsManagerClient::getPropertyULong(const std::wstring& name, std::uint32_t& value,
                                             const std::uint64_t& timeoutMs) {
    return getConverted(*this, name, value, timeoutMs, SettingsText::toUInt32, &Impl::tryConvert);
}

bool SettingsManagerClient::getPropertyUInt64(const std::wstring& name, std::uint64_t& value,
                                              const std::uint64_t& timeoutMs) {
    return getConverted(*this, name, value, timeoutMs, SettingsText::toUInt64, &Impl::tryConvert);
}

bool SettingsManagerClient::getPropertyUInt(const std::wstring& name, std::uint32_t& value,
                                            const std::uint64_t& timeoutMs) {
    return getConverted(*this, name, value, timeoutMs, SettingsText::toUInt32, &Impl::tryConvert);
}

bool SettingsManagerClient::getPropertyInt64(const std::wstring& name, std::int64_t& value,
                                             const std::uint64_t& timeoutMs) {
    return getConverted(*this, name, value, timeoutMs, SettingsText::toInt64, &Impl::tryConvert);
}

bool SettingsManagerClient::getPropertyInt(const std::wstring& name, std::int32_t& value,
                                           const std::uint64_t& timeoutMs) {
    return getConverted(*this, name, value, timeoutMs, SettingsText::toInt32, &Impl::tryConvert);
}

bool SettingsManagerClient::getPropertyBool(const std::wstring& name, bool& value,
                                            const std::uint64_t& timeoutMs) {
    return getConverted(*this, name, value, timeoutMs, SettingsText::toBool, &Impl::tryConvert);
}

} // namespace Ostrel
