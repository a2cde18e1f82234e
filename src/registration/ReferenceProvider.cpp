#include "registration/ReferenceProvider.h"

namespace Ostrel {

bool ReferenceProvider::initialize() {
    if (m_initialized || !doInitialize())
        return false;
    m_initialized = true;
    return true;
}

bool ReferenceProvider::uninitialize() {
    if (!m_initialized || !doUninitialize())
        return false;
    m_initialized = false;
    return true;
}

bool ReferenceProvider::isInitialized() {
    return m_initialized;
}

bool ReferenceProvider::loadReferences(ReferenceSet&) {
    return true;
}

bool ReferenceProvider::saveReferences(const ReferenceSet&) {
    return true;
}

} // namespace Ostrel
