// The settings manager's properties: persistent ones in an SQLite database in the machine root, volatile
// ones in memory for as long as the store lives. A name lives in one of the two: setting it in one removes
// it from the other. Names are compared exactly (case-sensitive, character by character). Safe for use from
// any thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace settingsmgr {

class PropertyStore {
public:
    using Entry = std::pair<std::wstring, std::wstring>;

    // <machine root>/settings.db
    static std::filesystem::path defaultFile();

    // Opens the database, creating it and its table when missing. Throws std::runtime_error when it cannot.
    explicit PropertyStore(const std::filesystem::path& databaseFile = defaultFile());
    ~PropertyStore();
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;

    // Database failures throw std::runtime_error.
    std::optional<std::wstring> get(const std::wstring& name);
    void set(const std::wstring& name, const std::wstring& value, bool isVolatile);
    // True when the property existed.
    bool remove(const std::wstring& name);
    // Every property whose name begins with the prefix, ordered by name.
    std::vector<Entry> getByPrefix(const std::wstring& prefix);
    // Removes every property whose name begins with the prefix; the names removed, ordered.
    std::vector<std::wstring> removeByPrefix(const std::wstring& prefix);

private:
    class Statement;

    std::mutex m_lock;
    sqlite3* m_database = nullptr;
    std::map<std::wstring, std::wstring> m_volatile;
};

} // namespace settingsmgr
