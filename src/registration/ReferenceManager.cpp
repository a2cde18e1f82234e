#include "registration/ReferenceManager.h"

namespace Ostrel {

ReferenceManager::ReferenceManager(std::shared_ptr<ReferenceProvider> provider)
    : m_provider(std::move(provider)) {}

ReferenceManager::~ReferenceManager() = default;

bool ReferenceManager::addReference(const std::wstring& code) {
    if (!m_references.insert(code).second)
        return false;
    ++m_count;
    return true;
}

bool ReferenceManager::removeReference(const std::wstring& code) {
    if (m_references.erase(code) == 0)
        return false;
    --m_count;
    return true;
}

bool ReferenceManager::hasReference(const std::wstring& code) {
    return m_references.count(code) != 0;
}

bool ReferenceManager::loadReferences() {
    const bool loaded = m_provider->loadReferences(m_references);
    m_count = m_references.size();
    return loaded;
}

bool ReferenceManager::saveReferences() {
    return m_provider->saveReferences(m_references);
}

std::uint64_t ReferenceManager::getReferenceCount() {
    return m_count;
}

} // namespace Ostrel
