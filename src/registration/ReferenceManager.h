// The in-memory set of app codes that depend on the module, with its count, loaded from and saved to a
// reference provider.
#pragma once

#include "registration/ReferenceProvider.h"
#include "registration/ReferenceSet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrel {

class ReferenceManager {
public:
    // An empty set, count 0.
    explicit ReferenceManager(std::shared_ptr<ReferenceProvider> provider);
    ReferenceManager(const ReferenceManager&) = delete;
    ReferenceManager& operator=(const ReferenceManager&) = delete;
    virtual ~ReferenceManager();

    // True when the code was new.
    virtual bool addReference(const std::wstring& code);
    // True when the code was there.
    virtual bool removeReference(const std::wstring& code);
    virtual bool hasReference(const std::wstring& code);
    // Lets the provider add the stored codes, then sets the count to the size of the set (also when the
    // provider failed); the provider's result.
    virtual bool loadReferences();
    // Hands the set to the provider; its result.
    virtual bool saveReferences();
    virtual std::uint64_t getReferenceCount();

private:
    ReferenceSet m_references;
    std::uint64_t m_count = 0;
    std::shared_ptr<ReferenceProvider> m_provider;
};

} // namespace Ostrel
