#include "registration/JSONReferenceProvider.h"

#include <cstdio>
#include <list>

namespace Ostrel {

namespace {

constexpr wchar_t kDefaultPath[] = L"appregistry.json";
constexpr wchar_t kRegistryKey[] = L"registry";
constexpr wchar_t kAppCodeMember[] = L"appcode";
constexpr wchar_t kTemporarySuffix[] = L".tmp";

// True when the file holds no character: no byte at all, or only the byte-order mark. Reads from the
// start; false when reading fails.
bool holdsNoText(FILE* file) {
    unsigned char head[3] = {};
    const std::size_t read = std::fread(head, 1, sizeof(head), file);
    if (std::ferror(file))
        return false;
    return read == 0 || (read == 2 && head[0] == 0xFF && head[1] == 0xFE);
}

} // namespace

JSONReferenceProvider::JSONReferenceProvider(std::shared_ptr<JSONFileParser> document,
                                             std::shared_ptr<IFileIO> fileIO, std::wstring path)
    : m_document(std::move(document)), m_fileIO(std::move(fileIO)), m_path(std::move(path)) {
    if (m_path.empty())
        m_path = kDefaultPath;
}

JSONReferenceProvider::~JSONReferenceProvider() {
    uninitialize();
}

std::wstring JSONReferenceProvider::temporaryPath() const {
    return m_path + kTemporarySuffix;
}

bool JSONReferenceProvider::doInitialize() {
    if (!m_fileIO->exists(m_path)) {
        // Nothing to read only when nothing is there: a file that is there but cannot be opened for
        // reading is not an empty registration.
        return m_fileIO->isAbsent(m_path);
    }
    const SharedFile file = m_fileIO->wfopen(m_path, L"rb");
    if (!file)
        return false;
    // A file without a character holds no codes, like an absent one: the document stays empty.
    if (holdsNoText(file.get()))
        return true;
    std::rewind(file.get());
    return m_document->parseFile(file);
}

bool JSONReferenceProvider::doUninitialize() {
    return true;
}

bool JSONReferenceProvider::loadReferences(ReferenceSet& references) {
    if (m_document->isEmpty())
        return true;
    std::list<std::wstring> codes;
    if (!m_document->getStringArray(kRegistryKey, codes, kAppCodeMember))
        return false;
    references.insert(codes.begin(), codes.end());
    return true;
}

bool JSONReferenceProvider::saveReferences(const ReferenceSet& references) {
    m_document->clear();
    for (const std::wstring& code : references)
        m_document->appendToArray(kRegistryKey, code, kAppCodeMember);

    const std::wstring temporary = temporaryPath();
    bool written = false;
    {
        const SharedFile file = m_fileIO->wfopen(temporary, L"wb");
        if (!file)
            return false;
        written = m_document->writeFile(file);
    } // closed before it takes the file's place
    if (!written || !m_fileIO->replace(temporary, m_path)) {
        m_fileIO->remove(temporary);
        return false;
    }
    return true;
}

} // namespace Ostrel
