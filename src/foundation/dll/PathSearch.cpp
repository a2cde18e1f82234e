#include "foundation/dll/PathSearch.h"

#include "foundation/Logging/Log.h"
#include "foundation/dll/FullyQualifiedPath.h"

namespace Ostrel {
namespace {

constexpr const wchar_t* kSource = L"PathSearch";
constexpr const wchar_t* kFindFilePath = L"Ostrel::PathSearch::findFilePath";
constexpr const wchar_t* kCheckIfExists = L"Ostrel::PathSearch::checkIfExists";

} // namespace

PathSearch::PathSearch(std::shared_ptr<PathAPI> pathAPI)
    : m_pathAPI(pathAPI ? std::move(pathAPI) : std::make_shared<PathAPI>()) {}

PathSearch::~PathSearch() = default;

std::vector<std::wstring> PathSearch::getSearchPaths() {
    return m_folders;
}

void PathSearch::addSearchPaths(const std::vector<std::wstring>& folders) {
    m_folders.insert(m_folders.end(), folders.begin(), folders.end());
}

void PathSearch::addSearchPath(const wchar_t* folder) {
    if (folder != nullptr)
        m_folders.emplace_back(folder);
}

void PathSearch::addSearchPath(const std::wstring& folder) {
    m_folders.push_back(folder);
}

bool PathSearch::findFilePath(const std::wstring& fileName, std::wstring& folder) {
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, kSource, kFindFilePath, L"Entering findFilePath for file %ls",
                fileName.c_str());
    for (const std::wstring& candidateFolder : m_folders) {
        if (!isFullyQualifiedPath(candidateFolder)) {
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, kSource, kFindFilePath,
                        L"Skipping search folder that is not a full path: %ls", candidateFolder.c_str());
            continue;
        }
        // A folder that ends with "\" gives a doubled separator, which the platform accepts.
        if (!checkIfExists(candidateFolder + L"\\" + fileName))
            continue;
        folder = candidateFolder;
        if (!folder.empty() && folder.back() == L'\\')
            folder.pop_back();
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, kSource, kFindFilePath,
                    L"File found at path %ls. Returning success.", folder.c_str());
        return true;
    }
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, kSource, kFindFilePath, L"File not found.");
    return false;
}

bool PathSearch::checkIfExists(const std::wstring& path) {
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, kSource, kCheckIfExists, L"Entering checkIfExists for %ls",
                path.c_str());
    if (m_pathAPI->fileExists(path)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_NORMAL, kSource, kCheckIfExists, L"File exists");
        return true;
    }
    TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, kSource, kCheckIfExists, L"File does not exist.");
    return false;
}

} // namespace Ostrel
