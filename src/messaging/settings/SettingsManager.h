// The settings manager as modules and programs see it: typed get, set and remove of named text properties
// (one at a time, by list or by name prefix), persistent or volatile, and notifications of changed and
// removed properties.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ostrel {

// Property name to value.
using PropertyValueMap = std::unordered_map<std::wstring, std::wstring>;
// Property name (or prefix) to the success of its operation.
using PropertyStatusMap = std::unordered_map<std::wstring, bool>;
using PropertyNameList = std::vector<std::wstring>;

// Called with the name of a changed or removed property.
using PropertyNameCallback = std::function<void(const std::wstring& name)>;
// Called with the name and the new value of a changed property.
using PropertyValueCallback = std::function<void(const std::wstring& name, const std::wstring& value)>;
// Decides whether a notified property name is passed on.
using PropertyNameFilter = std::function<bool(const std::wstring& name)>;

class SettingsManager {
public:
    virtual ~SettingsManager() = default;

    virtual bool setPropertyDouble(const std::wstring& name, double value,
                                   const std::uint64_t& timeoutMs) = 0;
    virtual bool setPropertyULong(const std::wstring& name, std::uint32_t value,
                                  const std::uint64_t& timeoutMs) = 0;
    virtual bool setPropertyUInt64(const std::wstring& name, std::uint64_t value,
                                   const std::uint64_t& timeoutMs) = 0;
    virtual bool setPropertyUInt(const std::wstring& name, std::uint32_t value,
                                 const std::uint64_t& timeoutMs) = 0;
    virtual bool setPropertyInt64(const std::wstring& name, std::int64_t value,
                                  const std::uint64_t& timeoutMs) = 0;
    virtual bool setPropertyInt(const std::wstring& name, std::int32_t value,
                                const std::uint64_t& timeoutMs) = 0;
    virtual bool setPropertyBool(const std::wstring& name, bool value, const std::uint64_t& timeoutMs) = 0;
    virtual bool setPropertyCstr(const std::wstring& name, const wchar_t* value,
                                 const std::uint64_t& timeoutMs) = 0;
    virtual bool setProperty(const std::wstring& name, const std::wstring& value,
                             const std::uint64_t& timeoutMs) = 0;
    virtual PropertyStatusMap setProperties(const PropertyValueMap& values,
                                            const std::uint64_t& timeoutMs) = 0;

    virtual bool setVolatilePropertyDouble(const std::wstring& name, double value,
                                           const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatilePropertyULong(const std::wstring& name, std::uint32_t value,
                                          const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatilePropertyUInt64(const std::wstring& name, std::uint64_t value,
                                           const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatilePropertyUInt(const std::wstring& name, std::uint32_t value,
                                         const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatilePropertyInt64(const std::wstring& name, std::int64_t value,
                                          const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatilePropertyInt(const std::wstring& name, std::int32_t value,
                                        const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatilePropertyBool(const std::wstring& name, bool value,
                                         const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatilePropertyCstr(const std::wstring& name, const wchar_t* value,
                                         const std::uint64_t& timeoutMs) = 0;
    virtual bool setVolatileProperty(const std::wstring& name, const std::wstring& value,
                                     const std::uint64_t& timeoutMs) = 0;
    virtual PropertyStatusMap setVolatileProperties(const PropertyValueMap& values,
                                                    const std::uint64_t& timeoutMs) = 0;

    virtual bool getPropertyDouble(const std::wstring& name, double& value,
                                   const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertyULong(const std::wstring& name, std::uint32_t& value,
                                  const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertyUInt64(const std::wstring& name, std::uint64_t& value,
                                   const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertyUInt(const std::wstring& name, std::uint32_t& value,
                                 const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertyInt64(const std::wstring& name, std::int64_t& value,
                                  const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertyInt(const std::wstring& name, std::int32_t& value,
                                const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertyBool(const std::wstring& name, bool& value, const std::uint64_t& timeoutMs) = 0;
    virtual bool getProperty(const std::wstring& name, std::wstring& value,
                             const std::uint64_t& timeoutMs) = 0;
    virtual PropertyStatusMap getProperties(const PropertyNameList& names, PropertyValueMap& values,
                                            const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertiesByPrefix(const PropertyNameList& prefixes, PropertyValueMap& values,
                                       const std::uint64_t& timeoutMs) = 0;
    virtual bool getPropertiesBySinglePrefix(const std::wstring& prefix, PropertyValueMap& values,
                                             const std::uint64_t& timeoutMs) = 0;

    virtual bool removeProperty(const std::wstring& name, const std::uint64_t& timeoutMs) = 0;
    virtual PropertyStatusMap removeProperties(const PropertyNameList& names,
                                               const std::uint64_t& timeoutMs) = 0;
    virtual PropertyStatusMap removePropertiesByPrefix(const PropertyNameList& prefixes,
                                                       const std::uint64_t& timeoutMs) = 0;
    virtual bool removePropertiesBySinglePrefix(const std::wstring& prefix,
                                                const std::uint64_t& timeoutMs) = 0;

    virtual bool subscribePropertySet(PropertyNameCallback callback, const std::wstring& name) = 0;
    virtual bool subscribeAnyPropertySet(PropertyNameCallback callback) = 0;
    virtual bool subscribePropertiesSetByPrefix(PropertyValueCallback callback,
                                                const std::wstring& prefix) = 0;
    virtual bool unsubscribePropertiesSetByPrefix(const std::wstring& prefix) = 0;
    virtual bool subscribePropertiesRemovedByPrefix(PropertyNameCallback callback,
                                                    const std::wstring& prefix) = 0;
    virtual bool unsubscribePropertiesRemovedByPrefix(const std::wstring& prefix) = 0;
    virtual bool subscribePropertyRemoved(PropertyNameCallback callback, const std::wstring& name) = 0;
    virtual bool subscribeAnyPropertyRemoved(PropertyNameCallback callback) = 0;
};

} // namespace Ostrel
