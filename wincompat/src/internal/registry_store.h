// The machine's registry database: one LMDB file in the machine root, shared by every process of the
// machine (readers see a snapshot and never wait; one writer at a time, with a bounded wait; one
// transaction per operation). Keys form a tree of records; each key keeps its values, class, last-write
// time, security record and the change stamps that change notification compares.
#pragma once

#include "wincompat/errors.h"
#include "wincompat/winreg.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct MDB_txn;
struct wincompat_registry_environment;

namespace wincompat::registry {

using KeyId = std::int64_t;
using Bytes = std::string; // value data and security records, byte for byte

// A failure of the database itself (it cannot be opened, a statement fails after the busy timeout).
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct KeyInfo {
    KeyId parent = 0;
    std::wstring name;
    std::wstring keyClass;
    std::uint64_t writeTime = 0; // FILETIME units
};

struct SubkeyEntry {
    std::wstring name;
    std::wstring keyClass;
    std::uint64_t writeTime = 0;
};

struct ValueEntry {
    std::wstring name;
    DWORD type = REG_NONE;
    Bytes data; // stored bytes (strings as UTF-16LE)
};

// The kinds of change a notification filter names.
enum class Change { Name = 0, Value = 1, Security = 2 };

struct ChangeStamps {
    std::uint64_t self[3] = {};    // last change of the key itself, by kind
    std::uint64_t subtree[3] = {}; // last change of the key or anything below it, by kind
};

class Store {
public:
    // Opens (and on first use creates) the database file.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The machine's registry of this process.
    static Store& machine();
    static std::filesystem::path machineFile();

    // Every operation below runs inside a transaction of the calling thread; a write transaction takes
    // the database's write lock at once, so writers of all processes queue without losing updates.
    class Transaction {
    public:
        Transaction(Store& store, bool write);
        ~Transaction(); // rolls back unless committed
        void commit();

    private:
        std::unique_lock<std::recursive_mutex> lock_;
        Store& store_;
        bool open_ = true;
    };

    KeyId localMachine() const { return localMachine_; }
    KeyId users() const { return users_; }

    std::optional<KeyId> child(KeyId parent, std::wstring_view name);
    // Creates the child; the caller has made sure it does not exist.
    KeyId createChild(KeyId parent, std::wstring_view name, std::wstring_view keyClass,
                      const Bytes* security);
    bool exists(KeyId key);
    std::optional<KeyInfo> info(KeyId key);
    // The key's path from its hive, names as stored ("HKEY_LOCAL_MACHINE\SOFTWARE\...").
    std::wstring path(KeyId key);
    std::vector<SubkeyEntry> subkeys(KeyId key); // ordered by name without regard to case
    bool hasSubkeys(KeyId key);
    std::vector<ValueEntry> values(KeyId key); // in the order they were first set
    std::optional<ValueEntry> value(KeyId key, std::wstring_view name);
    void setValue(KeyId key, std::wstring_view name, DWORD type, std::string_view data);
    bool deleteValue(KeyId key, std::wstring_view name);
    // Deletes the key with its values; the caller has made sure it has no subkeys.
    void deleteKey(KeyId key);
    // Deletes everything below the key and its values; the key itself too unless keepKey.
    void deleteTree(KeyId key, bool keepKey);
    std::optional<Bytes> security(KeyId key);
    void setSecurity(KeyId key, std::string_view record);

    // Change notification: a counter raised by every change of the machine's registry, and the stamps of
    // one key (nothing once the key is gone).
    std::uint64_t changeCounter();
    std::optional<ChangeStamps> stamps(KeyId key);

    // Access denials for tests, by folded key path.
    void setDenial(std::wstring_view path, std::optional<REGSAM> access);
    std::optional<REGSAM> denial(std::wstring_view path);

private:
    void initialise();
    void touch(KeyId key, Change change);
    MDB_txn* txn() const;

    const wincompat_registry_environment* environment_ = nullptr; // shared by the process
    std::recursive_mutex mutex_;
    MDB_txn* txn_ = nullptr; // the open transaction of the thread that holds mutex_
    int depth_ = 0;          // transactions open on the thread that holds mutex_
    bool writes_ = false;    // the outermost one writes
    KeyId localMachine_ = 0;
    KeyId users_ = 0;
};

} // namespace wincompat::registry
