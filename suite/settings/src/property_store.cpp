#include "settingsmgr/property_store.h"

#include "internal/root.h"
#include "utf8_text.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace settingsmgr {

namespace {

[[noreturn]] void fail(sqlite3* database, const char* what) {
    throw std::runtime_error(std::string("settings database: ") + what + ": " +
                             (database != nullptr ? sqlite3_errmsg(database) : "out of memory"));
}

} // namespace

// One prepared statement; every value reaches SQLite as a bound parameter.
class PropertyStore::Statement {
public:
    Statement(sqlite3* database, const char* sql) : m_database(database) {
        if (sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail(database, "prepare");
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::wstring& text) {
        std::string bytes = toUtf8(text);
        if (sqlite3_bind_text(m_statement, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            fail(m_database, "bind");
        return *this;
    }
    // True while a row is available.
    bool step() {
        int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        fail(m_database, "step");
    }
    std::wstring text(int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        int size = sqlite3_column_bytes(m_statement, column);
        return bytes != nullptr ? fromUtf8(std::string(bytes, static_cast<std::size_t>(size)))
                                : std::wstring();
    }
    int changes() const { return sqlite3_changes(m_database); }

private:
    sqlite3* m_database;
    sqlite3_stmt* m_statement = nullptr;
};

std::filesystem::path PropertyStore::defaultFile() {
    return wincompat::machineRoot() / "settings.db";
}

PropertyStore::PropertyStore(const std::filesystem::path& databaseFile) {
    if (sqlite3_open_v2(databaseFile.c_str(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        std::string message = m_database != nullptr ? sqlite3_errmsg(m_database) : "out of memory";
        sqlite3_close(m_database);
        throw std::runtime_error("settings database: open " + databaseFile.string() + ": " + message);
    }
    sqlite3_busy_timeout(m_database, 10000);
    try {
        // A write-ahead log, synced at checkpoints only: a committed write is in the log, in the system's
        // file cache, when the call returns, so it outlives a crash of this process (not a crash of the
        // machine, which may take the last writes back, never the database's consistency).
        Statement(m_database, "PRAGMA journal_mode=WAL").step();
        Statement(m_database, "PRAGMA synchronous=NORMAL").step();
        Statement(m_database, "CREATE TABLE IF NOT EXISTS properties (name TEXT PRIMARY KEY NOT NULL, "
                              "value TEXT NOT NULL)")
            .step();
    } catch (...) {
        sqlite3_close(m_database);
        throw;
    }
}

PropertyStore::~PropertyStore() {
    sqlite3_close(m_database);
}

std::optional<std::wstring> PropertyStore::get(const std::wstring& name) {
    std::lock_guard lock(m_lock);
    if (auto found = m_volatile.find(name); found != m_volatile.end())
        return found->second;
    Statement select(m_database, "SELECT value FROM properties WHERE name = ?1");
    if (select.bind(1, name).step())
        return select.text(0);
    return std::nullopt;
}

void PropertyStore::set(const std::wstring& name, const std::wstring& value, bool isVolatile) {
    std::lock_guard lock(m_lock);
    if (isVolatile) {
        Statement(m_database, "DELETE FROM properties WHERE name = ?1").bind(1, name).step();
        m_volatile[name] = value;
        return;
    }
    Statement(m_database, "INSERT INTO properties (name, value) VALUES (?1, ?2) "
                          "ON CONFLICT (name) DO UPDATE SET value = excluded.value")
        .bind(1, name)
        .bind(2, value)
        .step();
    m_volatile.erase(name);
}

bool PropertyStore::remove(const std::wstring& name) {
    std::lock_guard lock(m_lock);
    bool existed = m_volatile.erase(name) > 0;
    Statement remove(m_database, "DELETE FROM properties WHERE name = ?1");
    remove.bind(1, name).step();
    return existed || remove.changes() > 0;
}

std::vector<PropertyStore::Entry> PropertyStore::getByPrefix(const std::wstring& prefix) {
    std::lock_guard lock(m_lock);
    std::map<std::wstring, std::wstring> found;
    Statement select(m_database, "SELECT name, value FROM properties WHERE substr(name, 1, length(?1)) = ?1");
    select.bind(1, prefix);
    while (select.step())
        found.emplace(select.text(0), select.text(1));
    for (const auto& [name, value] : m_volatile)
        if (name.starts_with(prefix))
            found.emplace(name, value);
    return {found.begin(), found.end()};
}

std::vector<std::wstring> PropertyStore::removeByPrefix(const std::wstring& prefix) {
    std::lock_guard lock(m_lock);
    std::map<std::wstring, bool> removed;
    Statement select(m_database, "SELECT name FROM properties WHERE substr(name, 1, length(?1)) = ?1");
    select.bind(1, prefix);
    while (select.step())
        removed.emplace(select.text(0), true);
    Statement(m_database, "DELETE FROM properties WHERE substr(name, 1, length(?1)) = ?1")
        .bind(1, prefix)
        .step();
    for (auto entry = m_volatile.begin(); entry != m_volatile.end();) {
        if (entry->first.starts_with(prefix)) {
            removed.emplace(entry->first, true);
            entry = m_volatile.erase(entry);
        } else {
            ++entry;
        }
    }
    std::vector<std::wstring> names;
    for (const auto& entry : removed)
        names.push_back(entry.first);
    return names;
}

} // namespace settingsmgr
