// The store that loads and saves the set of app codes. It is initialised at most once; the derived store
// says what initialising and uninitialising mean.
#pragma once

#include "registration/ReferenceSet.h"

namespace Ostrel {

class ReferenceProvider {
public:
    ReferenceProvider() = default;
    ReferenceProvider(const ReferenceProvider&) = delete;
    ReferenceProvider& operator=(const ReferenceProvider&) = delete;

    // False when already initialised; else doInitialize, and the provider counts as initialised when it
    // succeeded.
    virtual bool initialize();
    // False when not initialised; else doUninitialize, and the mark goes when it succeeded.
    virtual bool uninitialize();
    virtual bool isInitialized();
    // Adds the stored codes to the set; by default nothing, and true.
    virtual bool loadReferences(ReferenceSet& references);
    // Stores the set; by default nothing, and true.
    virtual bool saveReferences(const ReferenceSet& references);
    virtual bool doInitialize() = 0;
    virtual bool doUninitialize() = 0;

protected:
    // Not virtual and protected: a provider is owned and destroyed through its derived type, whose
    // destructor uninitialises it.
    ~ReferenceProvider() = default;

private:
    bool m_initialized = false;
};

} // namespace Ostrel
