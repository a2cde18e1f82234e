// The store of app codes in a JSON file: {"registry":[{"appcode":"..."},...]} as UTF-16LE with a byte-order
// mark, or {} when no code is left.
#pragma once

#include "registration/FileIO.h"
#include "registration/JSONFileParser.h"
#include "registration/ReferenceProvider.h"

#include <memory>
#include <string>

namespace Ostrel {

class JSONReferenceProvider : public ReferenceProvider {
public:
    // An empty path stands for "appregistry.json" in the current folder.
    JSONReferenceProvider(std::shared_ptr<JSONFileParser> document, std::shared_ptr<IFileIO> fileIO,
                          std::wstring path);

    // Adds the codes of the document read at initialisation; an empty document has none. False when the
    // document's "registry" is missing or malformed: then no code is added.
    bool loadReferences(ReferenceSet& references) override;
    // Writes the set in its order. The text goes to a temporary file in the same folder, which then takes
    // the file's place, so the file holds either its old content or the whole new one. False when any
    // step fails; the old file is left as it was.
    bool saveReferences(const ReferenceSet& references) override;
    // Reads and parses the file. True when the file is absent (there is nothing to read); false when it is
    // there but cannot be opened, read or parsed.
    bool doInitialize() override;
    bool doUninitialize() override;
    virtual ~JSONReferenceProvider();

    // Where the file is kept ("appregistry.json" for an empty path) and where a save writes first.
    const std::wstring& path() const { return m_path; }
    std::wstring temporaryPath() const;

private:
    std::shared_ptr<JSONFileParser> m_document;
    std::shared_ptr<IFileIO> m_fileIO;
    std::wstring m_path;
};

} // namespace Ostrel
