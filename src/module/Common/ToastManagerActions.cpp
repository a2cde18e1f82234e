#include "module/Common/ToastManager.h"

#include "messaging/json/JSONParser.h"

#include <vector>

namespace Ostrel {

namespace {

// A member that is missing or not an array gives no entries. An element that is not an object ends the
// list there (the entries before it are kept). An entry whose name or payload is missing or not a string
// is still appended, with that text empty, and makes the result false.
bool readActions(const JSONParser& parser, const std::wstring& key, ToastActionList& actions) {
    std::vector<JSONParser> entries;
    parser.getObjectArray(key, entries);
    bool allRead = true;
    for (const JSONParser& entry : entries) {
        std::wstring name;
        std::wstring payload;
        allRead = entry.getString(L"messageName", name) && allRead;
        allRead = entry.getString(L"payload", payload) && allRead;
        actions.emplace_back(std::move(name), std::move(payload));
    }
    return allRead;
}

} // namespace

bool ToastManager::getDismissalActions(const JSONParser& parser, ToastActionList& actions) {
    return readActions(parser, L"dismissalactions", actions);
}

bool ToastManager::getTimeoutActions(const JSONParser& parser, ToastActionList& actions) {
    return readActions(parser, L"timeoutactions", actions);
}

} // namespace Ostrel
