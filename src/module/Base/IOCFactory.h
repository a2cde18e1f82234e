// The factories of the service container: each hands out one service type under one registration name.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tembra {

class IOCFactoryInterface {
public:
    virtual ~IOCFactoryInterface() = default;

    virtual const std::type_info& getType() const = 0;
    virtual const std::wstring& getName() const = 0;
    // The service, untyped.
    virtual std::shared_ptr<void> resolve() = 0;
};

template <class T>
class IOCBaseFactory : public IOCFactoryInterface {
public:
    explicit IOCBaseFactory(std::wstring name) : m_name(std::move(name)) {}

    const std::type_info& getType() const override { return typeid(T); }
    const std::wstring& getName() const override { return m_name; }
    std::shared_ptr<void> resolve() override { return create(); }

    virtual std::shared_ptr<T> create() = 0;

private:
    std::wstring m_name;
};

// Hands out the one instance it was given.
template <class T>
class IOCInstanceReturningFactory : public IOCBaseFactory<T> {
public:
    IOCInstanceReturningFactory(std::wstring name, std::shared_ptr<T> instance)
        : IOCBaseFactory<T>(std::move(name)), m_instance(std::move(instance)) {}

    std::shared_ptr<T> create() override { return m_instance; }

private:
    std::shared_ptr<T> m_instance;
};

} // namespace Tembra
