// A service container: factories by service type, then by registration name.
#pragma once

#include "module/Base/IOCFactory.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace Tembra {

class IOCContainer {
public:
    // The name under which a service is registered when no other is given.
    static const std::wstring defaultName;

    IOCContainer() = default;
    IOCContainer(const IOCContainer&) = delete;
    IOCContainer& operator=(const IOCContainer&) = delete;
    virtual ~IOCContainer() = default;

    // Registers the instance as the service T under name, replacing an earlier registration of (T, name).
    template <class T>
    void registerInstance(const std::wstring& name, std::shared_ptr<T> instance) {
        unregister<T>(name);
        m_factories[key<T>()][name] =
            std::make_shared<IOCInstanceReturningFactory<T>>(name, std::move(instance));
    }

    template <class T>
    bool isRegistered(const std::wstring& name = defaultName) const {
        return getFactory<T>(name) != nullptr;
    }

    // Removes the registration of (T, name) when there is one; the type's inner map stays.
    template <class T>
    void unregister(const std::wstring& name = defaultName) {
        auto type = m_factories.find(key<T>());
        if (type != m_factories.end())
            type->second.erase(name);
    }

    // The factory of (T, name); empty when the type or the name is not registered.
    template <class T>
    std::shared_ptr<IOCFactoryInterface> getFactory(const std::wstring& name = defaultName) const {
        auto type = m_factories.find(key<T>());
        if (type == m_factories.end())
            return nullptr;
        auto entry = type->second.find(name);
        return entry == type->second.end() ? nullptr : entry->second;
    }

    // The registered instance of (T, name); empty when there is none.
    template <class T>
    std::shared_ptr<T> resolve(const std::wstring& name = defaultName) const {
        auto factory = getFactory<T>(name);
        return factory ? std::static_pointer_cast<T>(factory->resolve()) : nullptr;
    }

private:
    template <class T>
    static std::size_t key() {
        return typeid(T).hash_code();
    }

    std::map<std::size_t, std::map<std::wstring, std::shared_ptr<IOCFactoryInterface>>> m_factories;
};

} // namespace Tembra
