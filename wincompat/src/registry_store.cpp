// The registry database. Every statement binds key names, value names and data as parameters; no name is
// ever part of the SQL text.
#include "internal/registry_store.h"

#include "internal/root.h"
#include "internal/text.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <mutex>
#include <thread>

namespace wincompat::registry {
namespace {

constexpr int kBusyTimeoutMs = 60000;
constexpr const char* kChangeColumns[3][2] = {
    {"self_name", "tree_name"}, {"self_value", "tree_value"}, {"self_security", "tree_security"}};

std::string folded(std::wstring_view name) {
    return toUtf8(foldCase(name));
}

std::uint64_t now() {
    using namespace std::chrono;
    constexpr std::uint64_t kEpochDifference = 116444736000000000ull; // 1601-01-01 to 1970-01-01
    auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::uint64_t>(since / 100) + kEpochDifference;
}

// While another process holds the write lock: wait in short steps (SQLite's own handler sleeps up to
// 100 ms at a time, which slows writers that take turns), up to the busy timeout.
int waitWhileBusy(void*, int attempts) {
    thread_local std::chrono::steady_clock::time_point since;
    auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        since = now;
    if (now - since > std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(attempts < 100 ? 100 : 1000));
    return 1;
}

// SQLite readies twenty page-cache slots at a connection's first read and writes into every one, so a
// process that reads a few pages of the registry still touches eighty kilobytes it never uses. Slots are
// taken as pages are read instead. This must come before SQLite's first use in the process; when another
// library of the process has used it already, SQLite refuses and keeps its default.
void configureSqliteOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0); });
}

} // namespace

struct Store::Statement {
    sqlite3* db;
    sqlite3_stmt* stmt;

    Statement(sqlite3* database, sqlite3_stmt* prepared) : db(database), stmt(prepared) {}
    Statement(const Statement&) = delete;
    ~Statement() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(stmt, index, value));
        return *this;
    }
    Statement& bindText(int index, std::string_view text) {
        check(sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindBlob(int index, std::string_view data) {
        // A zero-length blob needs a non-null pointer, or SQLite stores NULL.
        static const char empty = 0;
        check(sqlite3_bind_blob(stmt, index, data.empty() ? &empty : data.data(),
                                static_cast<int>(data.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StoreError(std::string("registry database: ") + sqlite3_errmsg(db));
    }
    void run() {
        while (step()) {
        }
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(stmt, column); }
    bool isNull(int column) { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }
    std::string text(int column) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
    }
    Bytes blob(int column) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return p ? Bytes(p, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : Bytes();
    }
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw StoreError(std::string("registry database: ") + sqlite3_errmsg(db));
    }
};

Store::Store(const std::filesystem::path& file) {
    configureSqliteOnce();
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("registry database " + file.string() + ": " + message);
    }
    sqlite3_busy_handler(db_, waitWhileBusy, nullptr);
    try {
        initialise();
    } catch (...) {
        for (auto& [sql, stmt] : cache_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
        throw;
    }
}

Store::~Store() {
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

std::filesystem::path Store::machineFile() {
    return machineRoot() / "registry.db";
}

Store& Store::machine() {
    static Store* store = new Store(machineFile()); // kept until exit: static destructors may still use it
    return *store;
}

Store::Statement Store::statement(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw StoreError(std::string("registry database: ") + sqlite3_errmsg(db_));
        it = cache_.emplace(sql, stmt).first;
    }
    return Statement(db_, it->second);
}

void Store::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError("registry database: " + message);
    }
}

namespace {
// The layout of the tables below, kept in the database's user_version once they stand.
constexpr int kSchemaVersion = 1;
} // namespace

// A database whose tables and hives stand already is only read: a process start then takes no write lock
// and parses no table definition.
bool Store::openExisting() {
    execute("PRAGMA synchronous=NORMAL");
    Transaction transaction(*this, false);
    {
        auto version = statement("PRAGMA user_version");
        if (!version.step() || version.integer(0) != kSchemaVersion)
            return false;
    }
    auto machine = child(0, L"HKEY_LOCAL_MACHINE");
    auto users = child(0, L"HKEY_USERS");
    if (!machine || !users)
        return false;
    localMachine_ = *machine;
    users_ = *users;
    transaction.commit();
    return true;
}

void Store::initialise() {
    if (openExisting())
        return;
    // Switching to the write-ahead log needs the database to itself for a moment; another process doing
    // the same at that moment makes it busy, so try again.
    for (int attempt = 0;; ++attempt) {
        try {
            execute("PRAGMA journal_mode=WAL");
            break;
        } catch (const StoreError&) {
            if (attempt == 50)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    execute("PRAGMA synchronous=NORMAL");
    Transaction transaction(*this, true);
    execute(R"sql(
        CREATE TABLE IF NOT EXISTS keys(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            parent INTEGER NOT NULL,
            name TEXT NOT NULL,
            fold TEXT NOT NULL,
            class TEXT NOT NULL DEFAULT '',
            write_time INTEGER NOT NULL DEFAULT 0,
            security BLOB,
            self_name INTEGER NOT NULL DEFAULT 0,
            self_value INTEGER NOT NULL DEFAULT 0,
            self_security INTEGER NOT NULL DEFAULT 0,
            tree_name INTEGER NOT NULL DEFAULT 0,
            tree_value INTEGER NOT NULL DEFAULT 0,
            tree_security INTEGER NOT NULL DEFAULT 0);
        CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);
        CREATE TABLE IF NOT EXISTS key_values(
            key INTEGER NOT NULL,
            fold TEXT NOT NULL,
            name TEXT NOT NULL,
            type INTEGER NOT NULL,
            data BLOB NOT NULL,
            position INTEGER NOT NULL,
            PRIMARY KEY(key, fold)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
        INSERT OR IGNORE INTO counters(name, value) VALUES('changes', 0);
        CREATE TABLE IF NOT EXISTS denials(path TEXT PRIMARY KEY, access INTEGER NOT NULL);
    )sql");
    auto hive = [this](std::wstring_view name) {
        auto id = child(0, name);
        return id ? *id : createChild(0, name, L"", nullptr);
    };
    localMachine_ = hive(L"HKEY_LOCAL_MACHINE");
    users_ = hive(L"HKEY_USERS");
    auto ensure = [this](KeyId parent, std::wstring_view name) {
        auto id = child(parent, name);
        return id ? *id : createChild(parent, name, L"", nullptr);
    };
    KeyId software = ensure(localMachine_, L"SOFTWARE");
    ensure(software, L"Classes");
    ensure(software, L"WOW6432Node");
    ensure(localMachine_, L"SYSTEM");
    execute(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    transaction.commit();
}

// A transaction inside another one of the same thread joins it.
Store::Transaction::Transaction(Store& store, bool write) : lock_(store.mutex_), store_(store) {
    if (store_.depth_++ > 0) {
        if (write && !store_.writes_) {
            --store_.depth_;
            throw StoreError("registry database: write inside a read transaction");
        }
        return;
    }
    store_.writes_ = write;
    try {
        store_.execute(write ? "BEGIN IMMEDIATE" : "BEGIN");
    } catch (...) {
        --store_.depth_;
        throw;
    }
}

Store::Transaction::~Transaction() {
    if (!open_)
        return;
    if (--store_.depth_ == 0)
        sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::Transaction::commit() {
    open_ = false;
    if (--store_.depth_ > 0)
        return;
    try {
        store_.execute("COMMIT");
    } catch (...) {
        sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<KeyId> Store::child(KeyId parent, std::wstring_view name) {
    auto s = statement("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    s.bind(1, parent).bindText(2, folded(name));
    if (!s.step())
        return std::nullopt;
    return s.integer(0);
}

KeyId Store::createChild(KeyId parent, std::wstring_view name, std::wstring_view keyClass,
                         const Bytes* security) {
    auto s = statement("INSERT INTO keys(parent, name, fold, class, write_time, security) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    s.bind(1, parent).bindText(2, toUtf8(name)).bindText(3, folded(name)).bindText(4, toUtf8(keyClass));
    s.bind(5, static_cast<std::int64_t>(now()));
    if (security)
        s.bindBlob(6, *security);
    s.run();
    KeyId id = sqlite3_last_insert_rowid(db_);
    if (parent != 0)
        touch(parent, Change::Name);
    return id;
}

bool Store::exists(KeyId key) {
    auto s = statement("SELECT 1 FROM keys WHERE id = ?1");
    s.bind(1, key);
    return s.step();
}

std::optional<KeyInfo> Store::info(KeyId key) {
    auto s = statement("SELECT parent, name, class, write_time FROM keys WHERE id = ?1");
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    return KeyInfo{s.integer(0), fromUtf8(s.text(1)), fromUtf8(s.text(2)),
                   static_cast<std::uint64_t>(s.integer(3))};
}

std::wstring Store::path(KeyId key) {
    std::wstring path;
    for (KeyId at = key; at != 0;) {
        auto s = statement("SELECT parent, name FROM keys WHERE id = ?1");
        s.bind(1, at);
        if (!s.step())
            break;
        std::wstring name = fromUtf8(s.text(1));
        path = path.empty() ? name : name + L"\\" + path;
        at = s.integer(0);
    }
    return path;
}

std::vector<SubkeyEntry> Store::subkeys(KeyId key) {
    std::vector<SubkeyEntry> out;
    auto s = statement("SELECT name, class, write_time FROM keys WHERE parent = ?1 ORDER BY fold");
    s.bind(1, key);
    while (s.step())
        out.push_back({fromUtf8(s.text(0)), fromUtf8(s.text(1)), static_cast<std::uint64_t>(s.integer(2))});
    return out;
}

bool Store::hasSubkeys(KeyId key) {
    auto s = statement("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    s.bind(1, key);
    return s.step();
}

std::vector<ValueEntry> Store::values(KeyId key) {
    std::vector<ValueEntry> out;
    auto s = statement("SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY position");
    s.bind(1, key);
    while (s.step())
        out.push_back({fromUtf8(s.text(0)), static_cast<DWORD>(s.integer(1)), s.blob(2)});
    return out;
}

std::optional<ValueEntry> Store::value(KeyId key, std::wstring_view name) {
    auto s = statement("SELECT name, type, data FROM key_values WHERE key = ?1 AND fold = ?2");
    s.bind(1, key).bindText(2, folded(name));
    if (!s.step())
        return std::nullopt;
    return ValueEntry{fromUtf8(s.text(0)), static_cast<DWORD>(s.integer(1)), s.blob(2)};
}

void Store::setValue(KeyId key, std::wstring_view name, DWORD type, std::string_view data) {
    // A value set again keeps its name as first written and its place in the enumeration.
    auto s = statement("INSERT INTO key_values(key, fold, name, type, data, position) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, "
                       "(SELECT COALESCE(MAX(position), 0) + 1 FROM key_values WHERE key = ?1)) "
                       "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.bind(1, key).bindText(2, folded(name)).bindText(3, toUtf8(name)).bind(4, type).bindBlob(5, data);
    s.run();
    touch(key, Change::Value);
}

bool Store::deleteValue(KeyId key, std::wstring_view name) {
    auto s = statement("DELETE FROM key_values WHERE key = ?1 AND fold = ?2");
    s.bind(1, key).bindText(2, folded(name));
    s.run();
    if (sqlite3_changes(db_) == 0)
        return false;
    touch(key, Change::Value);
    return true;
}

void Store::deleteKey(KeyId key) {
    auto parent = info(key);
    {
        auto s = statement("DELETE FROM key_values WHERE key = ?1");
        s.bind(1, key);
        s.run();
    }
    {
        auto s = statement("DELETE FROM keys WHERE id = ?1");
        s.bind(1, key);
        s.run();
    }
    if (parent && parent->parent != 0)
        touch(parent->parent, Change::Name);
}

void Store::deleteTree(KeyId key, bool keepKey) {
    bool hadChildren = hasSubkeys(key);
    {
        auto s = statement("WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                           "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) "
                           "DELETE FROM key_values WHERE key IN below");
        s.bind(1, key);
        s.run();
    }
    {
        auto s = statement("WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                           "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) "
                           "DELETE FROM keys WHERE id IN below");
        s.bind(1, key);
        s.run();
    }
    if (!keepKey) {
        deleteKey(key);
        return;
    }
    if (hadChildren)
        touch(key, Change::Name);
    auto s = statement("DELETE FROM key_values WHERE key = ?1");
    s.bind(1, key);
    s.run();
    if (sqlite3_changes(db_) > 0)
        touch(key, Change::Value);
}

std::optional<Bytes> Store::security(KeyId key) {
    auto s = statement("SELECT security FROM keys WHERE id = ?1");
    s.bind(1, key);
    if (!s.step() || s.isNull(0))
        return std::nullopt;
    return s.blob(0);
}

void Store::setSecurity(KeyId key, std::string_view record) {
    auto s = statement("UPDATE keys SET security = ?2 WHERE id = ?1");
    s.bind(1, key).bindBlob(2, record);
    s.run();
    touch(key, Change::Security);
}

std::uint64_t Store::changeCounter() {
    auto s = statement("SELECT value FROM counters WHERE name = 'changes'");
    return s.step() ? static_cast<std::uint64_t>(s.integer(0)) : 0;
}

std::optional<ChangeStamps> Store::stamps(KeyId key) {
    auto s = statement("SELECT self_name, self_value, self_security, tree_name, tree_value, tree_security "
                       "FROM keys WHERE id = ?1");
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    ChangeStamps stamps;
    for (int k = 0; k < 3; ++k) {
        stamps.self[k] = static_cast<std::uint64_t>(s.integer(k));
        stamps.subtree[k] = static_cast<std::uint64_t>(s.integer(3 + k));
    }
    return stamps;
}

void Store::setDenial(std::wstring_view path, std::optional<REGSAM> access) {
    if (access) {
        auto s = statement("INSERT INTO denials(path, access) VALUES(?1, ?2) "
                           "ON CONFLICT(path) DO UPDATE SET access = excluded.access");
        s.bindText(1, folded(path)).bind(2, *access);
        s.run();
    } else {
        auto s = statement("DELETE FROM denials WHERE path = ?1");
        s.bindText(1, folded(path));
        s.run();
    }
}

std::optional<REGSAM> Store::denial(std::wstring_view path) {
    auto s = statement("SELECT access FROM denials WHERE path = ?1");
    s.bindText(1, folded(path));
    if (!s.step())
        return std::nullopt;
    return static_cast<REGSAM>(s.integer(0));
}

// Raises the machine's change counter and stamps the key, and every key above it, with the new count.
void Store::touch(KeyId key, Change change) {
    statement("UPDATE counters SET value = value + 1 WHERE name = 'changes'").run();
    auto stamp = static_cast<std::int64_t>(changeCounter());
    static const std::array<std::string, 3> selfSql = {
        std::string("UPDATE keys SET ") + kChangeColumns[0][0] + " = ?1, write_time = ?3 WHERE id = ?2",
        std::string("UPDATE keys SET ") + kChangeColumns[1][0] + " = ?1, write_time = ?3 WHERE id = ?2",
        std::string("UPDATE keys SET ") + kChangeColumns[2][0] + " = ?1 WHERE id = ?2"};
    static const std::array<std::string, 3> treeSql = {
        std::string("UPDATE keys SET ") + kChangeColumns[0][1] + " = ?1 WHERE id = ?2",
        std::string("UPDATE keys SET ") + kChangeColumns[1][1] + " = ?1 WHERE id = ?2",
        std::string("UPDATE keys SET ") + kChangeColumns[2][1] + " = ?1 WHERE id = ?2"};
    auto index = static_cast<int>(change);
    {
        auto s = statement(selfSql[index].c_str());
        s.bind(1, stamp).bind(2, key);
        if (change != Change::Security)
            s.bind(3, static_cast<std::int64_t>(now()));
        s.run();
    }
    // The key and each key above it, up to the hive.
    for (KeyId at = key; at != 0;) {
        {
            auto s = statement(treeSql[index].c_str());
            s.bind(1, stamp).bind(2, at);
            s.run();
        }
        auto s = statement("SELECT parent FROM keys WHERE id = ?1");
        s.bind(1, at);
        at = s.step() ? s.integer(0) : 0;
    }
}

} // namespace wincompat::registry
