// The registry database. Key names, value names and data are keys and bytes of its tables, never code.
//
// Tables (all keys and numbers big-endian, texts UTF-8, each text or byte string preceded by its length
// as four bytes):
//   keys      id -> parent, write time, the six change stamps, whether a security record is set, name,
//             folded name, class, security record
//   children  parent id + the folded name's first bytes -> a bucket of (folded name, child id)
//   values    key id + the folded name's first bytes -> a bucket of (folded name, name, type, position,
//             data)
//   meta      "changes" (the machine's change counter), "next key" (ids are never used twice), "layout"
//   denials   0 + the folded key path's first bytes -> a bucket of (folded path, access)
// A database key holds at most 511 bytes, so a name is filed under its first bytes; names that share
// them share a bucket, kept in the order of their folded names. Entries of one owner therefore come in
// the order of their folded names, as the key's subkeys enumerate.
#include "internal/registry_store.h"

#include "internal/root.h"
#include "internal/text.h"

#include "registry_environment.h"

#include <algorithm>
#include <chrono>

namespace wincompat::registry {
namespace {

constexpr int kBusyTimeoutMs = 60000;
constexpr std::uint64_t kLayoutVersion = 1;
constexpr size_t kNamePrefix = 400; // bytes of a folded name in a database key
constexpr std::string_view kChanges = "changes";
constexpr std::string_view kNextKey = "next key";
constexpr std::string_view kLayout = "layout";

[[noreturn]] void fail(int rc) {
    throw StoreError(std::string("registry database: ") + mdb_strerror(rc));
}

void check(int rc) {
    if (rc != MDB_SUCCESS)
        fail(rc);
}

std::string folded(std::wstring_view name) {
    return toUtf8(foldCase(name));
}

std::uint64_t now() {
    using namespace std::chrono;
    constexpr std::uint64_t kEpochDifference = 116444736000000000ull; // 1601-01-01 to 1970-01-01
    auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::uint64_t>(since / 100) + kEpochDifference;
}

// ---- Encoding

void putU64(std::string& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void putBytes(std::string& out, std::string_view bytes) {
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    std::uint64_t u64() { return number(8); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    std::string_view bytes() {
        size_t size = u32();
        need(size);
        std::string_view out = in_.substr(at_, size);
        at_ += size;
        return out;
    }
    bool done() const { return at_ == in_.size(); }

private:
    std::uint64_t number(size_t size) {
        need(size);
        std::uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = (value << 8) | static_cast<unsigned char>(in_[at_ + i]);
        at_ += size;
        return value;
    }
    void need(size_t size) const {
        if (in_.size() - at_ < size)
            throw StoreError("registry database: a damaged record");
    }
    std::string_view in_;
    size_t at_ = 0;
};

std::string numberKey(std::uint64_t id) {
    std::string key;
    putU64(key, id);
    return key;
}

// A key id as a database key: big-endian, so ids sort by number.
std::string idKey(KeyId id) {
    return numberKey(static_cast<std::uint64_t>(id));
}

MDB_val valOf(std::string_view bytes) {
    return MDB_val{bytes.size(), const_cast<char*>(bytes.data())};
}

std::string_view viewOf(const MDB_val& val) {
    return {static_cast<const char*>(val.mv_data), val.mv_size};
}

// ---- Plain records

std::optional<std::string> get(MDB_txn* txn, MDB_dbi dbi, std::string_view key) {
    MDB_val k = valOf(key), data{};
    int rc = mdb_get(txn, dbi, &k, &data);
    if (rc == MDB_NOTFOUND)
        return std::nullopt;
    check(rc);
    return std::string(viewOf(data));
}

void put(MDB_txn* txn, MDB_dbi dbi, std::string_view key, std::string_view data) {
    MDB_val k = valOf(key), d = valOf(data);
    check(mdb_put(txn, dbi, &k, &d, 0));
}

bool erase(MDB_txn* txn, MDB_dbi dbi, std::string_view key) {
    MDB_val k = valOf(key);
    int rc = mdb_del(txn, dbi, &k, nullptr);
    if (rc == MDB_NOTFOUND)
        return false;
    check(rc);
    return true;
}

std::uint64_t metaNumber(MDB_txn* txn, MDB_dbi meta, std::string_view name) {
    auto data = get(txn, meta, name);
    return data ? Reader(*data).u64() : 0;
}

void setMetaNumber(MDB_txn* txn, MDB_dbi meta, std::string_view name, std::uint64_t value) {
    put(txn, meta, name, numberKey(value));
}

struct KeyRecord {
    KeyId parent = 0;
    std::uint64_t writeTime = 0;
    std::uint64_t self[3] = {};
    std::uint64_t tree[3] = {};
    std::string name, fold, keyClass;
    std::optional<Bytes> security;

    std::string encode() const {
        std::string out;
        putU64(out, parent);
        putU64(out, writeTime);
        for (auto stamp : self)
            putU64(out, stamp);
        for (auto stamp : tree)
            putU64(out, stamp);
        putU32(out, security ? 1 : 0);
        putBytes(out, name);
        putBytes(out, fold);
        putBytes(out, keyClass);
        putBytes(out, security ? *security : Bytes());
        return out;
    }

    static KeyRecord decode(std::string_view data) {
        Reader in(data);
        KeyRecord record;
        record.parent = static_cast<KeyId>(in.u64());
        record.writeTime = in.u64();
        for (auto& stamp : record.self)
            stamp = in.u64();
        for (auto& stamp : record.tree)
            stamp = in.u64();
        bool secured = in.u32() != 0;
        record.name = in.bytes();
        record.fold = in.bytes();
        record.keyClass = in.bytes();
        Bytes security(in.bytes());
        if (secured)
            record.security = std::move(security);
        return record;
    }
};

std::optional<KeyRecord> recordOf(MDB_txn* txn, MDB_dbi keys, KeyId key) {
    auto data = get(txn, keys, idKey(key));
    if (!data)
        return std::nullopt;
    return KeyRecord::decode(*data);
}

void putRecord(MDB_txn* txn, MDB_dbi keys, KeyId key, const KeyRecord& record) {
    put(txn, keys, idKey(key), record.encode());
}

// ---- Buckets: entries (folded name, payload) of one owner, filed under the name's first bytes

using Entry = std::pair<std::string, std::string>;
using Bucket = std::vector<Entry>;

std::string bucketKey(KeyId owner, std::string_view fold) {
    std::string key = idKey(owner);
    key.append(fold.substr(0, kNamePrefix));
    return key;
}

Bucket decodeBucket(std::string_view data) {
    Bucket bucket;
    Reader in(data);
    while (!in.done()) {
        std::string fold(in.bytes());
        bucket.emplace_back(std::move(fold), std::string(in.bytes()));
    }
    return bucket;
}

std::string encodeBucket(const Bucket& bucket) {
    std::string out;
    for (const auto& [fold, payload] : bucket) {
        putBytes(out, fold);
        putBytes(out, payload);
    }
    return out;
}

std::optional<std::string> findEntry(MDB_txn* txn, MDB_dbi dbi, KeyId owner, const std::string& fold) {
    auto data = get(txn, dbi, bucketKey(owner, fold));
    if (!data)
        return std::nullopt;
    for (auto& [name, payload] : decodeBucket(*data))
        if (name == fold)
            return std::move(payload);
    return std::nullopt;
}

void putEntry(MDB_txn* txn, MDB_dbi dbi, KeyId owner, const std::string& fold, std::string payload) {
    const std::string key = bucketKey(owner, fold);
    auto data = get(txn, dbi, key);
    Bucket bucket = data ? decodeBucket(*data) : Bucket();
    auto at =
        std::lower_bound(bucket.begin(), bucket.end(), fold,
                         [](const Entry& entry, const std::string& name) { return entry.first < name; });
    if (at != bucket.end() && at->first == fold)
        at->second = std::move(payload);
    else
        bucket.emplace(at, fold, std::move(payload));
    put(txn, dbi, key, encodeBucket(bucket));
}

bool eraseEntry(MDB_txn* txn, MDB_dbi dbi, KeyId owner, const std::string& fold) {
    const std::string key = bucketKey(owner, fold);
    auto data = get(txn, dbi, key);
    if (!data)
        return false;
    Bucket bucket = decodeBucket(*data);
    auto removed = std::erase_if(bucket, [&](const Entry& entry) { return entry.first == fold; });
    if (removed == 0)
        return false;
    if (bucket.empty())
        erase(txn, dbi, key);
    else
        put(txn, dbi, key, encodeBucket(bucket));
    return true;
}

class Cursor {
public:
    Cursor(MDB_txn* txn, MDB_dbi dbi) { check(mdb_cursor_open(txn, dbi, &cursor_)); }
    ~Cursor() { mdb_cursor_close(cursor_); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Calls visit(key, data) for each record whose key starts with `prefix`, in key order, until it
    // returns false.
    template <typename Visit>
    void each(std::string_view prefix, Visit visit) {
        MDB_val key = valOf(prefix), data{};
        for (int rc = mdb_cursor_get(cursor_, &key, &data, MDB_SET_RANGE);;
             rc = mdb_cursor_get(cursor_, &key, &data, MDB_NEXT)) {
            if (rc == MDB_NOTFOUND)
                return;
            check(rc);
            if (!viewOf(key).starts_with(prefix) || !visit(viewOf(key), viewOf(data)))
                return;
        }
    }

private:
    MDB_cursor* cursor_ = nullptr;
};

// Every entry of an owner, in the order of the folded names.
Bucket entries(MDB_txn* txn, MDB_dbi dbi, KeyId owner) {
    Bucket out;
    Cursor cursor(txn, dbi);
    cursor.each(idKey(owner), [&](std::string_view, std::string_view data) {
        for (auto& entry : decodeBucket(data))
            out.push_back(std::move(entry));
        return true;
    });
    return out;
}

bool hasEntries(MDB_txn* txn, MDB_dbi dbi, KeyId owner) {
    bool found = false;
    Cursor cursor(txn, dbi);
    cursor.each(idKey(owner), [&](std::string_view, std::string_view) {
        found = true;
        return false;
    });
    return found;
}

// Removes every entry of an owner; the number removed.
size_t eraseEntries(MDB_txn* txn, MDB_dbi dbi, KeyId owner) {
    size_t removed = 0;
    std::vector<std::string> keys;
    {
        Cursor cursor(txn, dbi);
        cursor.each(idKey(owner), [&](std::string_view key, std::string_view data) {
            removed += decodeBucket(data).size();
            keys.emplace_back(key);
            return true;
        });
    }
    for (const auto& key : keys)
        erase(txn, dbi, key);
    return removed;
}

KeyId idOf(std::string_view payload) {
    return static_cast<KeyId>(Reader(payload).u64());
}

struct ValueRecord {
    std::string name;
    DWORD type = REG_NONE;
    std::uint64_t position = 0;
    Bytes data;

    std::string encode() const {
        std::string out;
        putBytes(out, name);
        putU32(out, type);
        putU64(out, position);
        putBytes(out, data);
        return out;
    }
    static ValueRecord decode(std::string_view payload) {
        Reader in(payload);
        ValueRecord value;
        value.name = in.bytes();
        value.type = in.u32();
        value.position = in.u64();
        value.data = in.bytes();
        return value;
    }
    ValueEntry entry() const { return {fromUtf8(name), type, data}; }
};

} // namespace

Store::Store(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    int rc = wincompat_registry_open(file.c_str(), &environment_);
    if (rc != 0)
        throw StoreError("registry database " + file.string() + ": " + mdb_strerror(rc));
    initialise();
}

Store::~Store() = default;

std::filesystem::path Store::machineFile() {
    return machineRoot() / "registry.mdb";
}

Store& Store::machine() {
    static Store* store = new Store(machineFile()); // kept until exit: static destructors may still use it
    return *store;
}

MDB_txn* Store::txn() const {
    if (!txn_)
        throw StoreError("registry database: no transaction");
    return txn_;
}

// A database whose hives stand already is only read: a process start then takes no write lock.
void Store::initialise() {
    const auto hives = [this]() -> bool {
        if (metaNumber(txn(), environment_->meta, kLayout) != kLayoutVersion)
            return false;
        auto machine = child(0, L"HKEY_LOCAL_MACHINE");
        auto users = child(0, L"HKEY_USERS");
        if (!machine || !users)
            return false;
        localMachine_ = *machine;
        users_ = *users;
        return true;
    };
    {
        Transaction transaction(*this, false);
        if (hives())
            return;
    }
    Transaction transaction(*this, true);
    auto ensure = [this](KeyId parent, std::wstring_view name) {
        auto id = child(parent, name);
        return id ? *id : createChild(parent, name, L"", nullptr);
    };
    localMachine_ = ensure(0, L"HKEY_LOCAL_MACHINE");
    users_ = ensure(0, L"HKEY_USERS");
    KeyId software = ensure(localMachine_, L"SOFTWARE");
    ensure(software, L"Classes");
    ensure(software, L"WOW6432Node");
    ensure(localMachine_, L"SYSTEM");
    setMetaNumber(txn(), environment_->meta, kLayout, kLayoutVersion);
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
    int rc = 0;
    if (write) {
        rc = wincompat_registry_lock_writer(store_.environment_, kBusyTimeoutMs);
        if (rc != 0) {
            --store_.depth_;
            throw StoreError(std::string("registry database: ") +
                             (rc == EBUSY ? "the write lock stayed taken" : mdb_strerror(rc)));
        }
        rc = wincompat_registry_begin(store_.environment_, 0, &store_.txn_);
        if (rc != MDB_SUCCESS)
            wincompat_registry_unlock_writer(store_.environment_);
    } else {
        // A read takes one of the machine's read slots for its length only: a slot kept between reads by
        // every process and every copy of wincompat would run the machine out of them.
        rc = wincompat_registry_begin(store_.environment_, MDB_RDONLY, &store_.txn_);
    }
    if (rc != MDB_SUCCESS) {
        store_.txn_ = nullptr;
        --store_.depth_;
        fail(rc);
    }
}

Store::Transaction::~Transaction() {
    if (!open_ || --store_.depth_ > 0)
        return;
    mdb_txn_abort(store_.txn_);
    if (store_.writes_)
        wincompat_registry_unlock_writer(store_.environment_);
    store_.txn_ = nullptr;
}

void Store::Transaction::commit() {
    open_ = false;
    if (--store_.depth_ > 0)
        return;
    MDB_txn* txn = store_.txn_;
    store_.txn_ = nullptr;
    if (!store_.writes_) {
        mdb_txn_abort(txn); // a read has nothing to commit
        return;
    }
    int rc = mdb_txn_commit(txn); // frees the transaction, committed or not
    wincompat_registry_unlock_writer(store_.environment_);
    check(rc);
}

std::optional<KeyId> Store::child(KeyId parent, std::wstring_view name) {
    auto payload = findEntry(txn(), environment_->children, parent, folded(name));
    if (!payload)
        return std::nullopt;
    return idOf(*payload);
}

KeyId Store::createChild(KeyId parent, std::wstring_view name, std::wstring_view keyClass,
                         const Bytes* security) {
    MDB_txn* t = txn();
    KeyId id = static_cast<KeyId>(std::max<std::uint64_t>(metaNumber(t, environment_->meta, kNextKey), 1));
    setMetaNumber(t, environment_->meta, kNextKey, static_cast<std::uint64_t>(id) + 1);
    KeyRecord record;
    record.parent = parent;
    record.writeTime = now();
    record.name = toUtf8(name);
    record.fold = folded(name);
    record.keyClass = toUtf8(keyClass);
    if (security)
        record.security = *security;
    putRecord(t, environment_->keys, id, record);
    putEntry(t, environment_->children, parent, record.fold, idKey(id));
    if (parent != 0)
        touch(parent, Change::Name);
    return id;
}

bool Store::exists(KeyId key) {
    return get(txn(), environment_->keys, idKey(key)).has_value();
}

std::optional<KeyInfo> Store::info(KeyId key) {
    auto record = recordOf(txn(), environment_->keys, key);
    if (!record)
        return std::nullopt;
    return KeyInfo{record->parent, fromUtf8(record->name), fromUtf8(record->keyClass), record->writeTime};
}

std::wstring Store::path(KeyId key) {
    std::wstring path;
    for (KeyId at = key; at != 0;) {
        auto record = recordOf(txn(), environment_->keys, at);
        if (!record)
            break;
        std::wstring name = fromUtf8(record->name);
        path = path.empty() ? name : name + L"\\" + path;
        at = record->parent;
    }
    return path;
}

std::vector<SubkeyEntry> Store::subkeys(KeyId key) {
    std::vector<SubkeyEntry> out;
    for (const auto& [fold, payload] : entries(txn(), environment_->children, key)) {
        auto record = recordOf(txn(), environment_->keys, idOf(payload));
        if (record)
            out.push_back({fromUtf8(record->name), fromUtf8(record->keyClass), record->writeTime});
    }
    return out;
}

bool Store::hasSubkeys(KeyId key) {
    return hasEntries(txn(), environment_->children, key);
}

std::vector<ValueEntry> Store::values(KeyId key) {
    std::vector<ValueRecord> records;
    for (const auto& [fold, payload] : entries(txn(), environment_->values, key))
        records.push_back(ValueRecord::decode(payload));
    std::sort(records.begin(), records.end(),
              [](const ValueRecord& a, const ValueRecord& b) { return a.position < b.position; });
    std::vector<ValueEntry> out;
    out.reserve(records.size());
    for (const auto& record : records)
        out.push_back(record.entry());
    return out;
}

std::optional<ValueEntry> Store::value(KeyId key, std::wstring_view name) {
    auto payload = findEntry(txn(), environment_->values, key, folded(name));
    if (!payload)
        return std::nullopt;
    return ValueRecord::decode(*payload).entry();
}

void Store::setValue(KeyId key, std::wstring_view name, DWORD type, std::string_view data) {
    // A value set again keeps its name as first written and its place in the enumeration.
    MDB_txn* t = txn();
    const std::string fold = folded(name);
    ValueRecord record;
    if (auto existing = findEntry(t, environment_->values, key, fold)) {
        record = ValueRecord::decode(*existing);
    } else {
        record.name = toUtf8(name);
        for (const auto& [other, payload] : entries(t, environment_->values, key))
            record.position = std::max(record.position, ValueRecord::decode(payload).position);
        ++record.position;
    }
    record.type = type;
    record.data = Bytes(data);
    putEntry(t, environment_->values, key, fold, record.encode());
    touch(key, Change::Value);
}

bool Store::deleteValue(KeyId key, std::wstring_view name) {
    if (!eraseEntry(txn(), environment_->values, key, folded(name)))
        return false;
    touch(key, Change::Value);
    return true;
}

void Store::deleteKey(KeyId key) {
    MDB_txn* t = txn();
    auto record = recordOf(t, environment_->keys, key);
    eraseEntries(t, environment_->values, key);
    erase(t, environment_->keys, idKey(key));
    if (!record)
        return;
    eraseEntry(t, environment_->children, record->parent, record->fold);
    if (record->parent != 0)
        touch(record->parent, Change::Name);
}

void Store::deleteTree(KeyId key, bool keepKey) {
    MDB_txn* t = txn();
    bool hadChildren = hasSubkeys(key);
    // Everything below the key, with its values and its own subkey entries.
    std::vector<KeyId> pending{key};
    while (!pending.empty()) {
        KeyId at = pending.back();
        pending.pop_back();
        for (const auto& [fold, payload] : entries(t, environment_->children, at)) {
            KeyId below = idOf(payload);
            pending.push_back(below);
            eraseEntries(t, environment_->values, below);
            erase(t, environment_->keys, idKey(below));
        }
        eraseEntries(t, environment_->children, at);
    }
    if (!keepKey) {
        deleteKey(key);
        return;
    }
    if (hadChildren)
        touch(key, Change::Name);
    if (eraseEntries(t, environment_->values, key) > 0)
        touch(key, Change::Value);
}

std::optional<Bytes> Store::security(KeyId key) {
    auto record = recordOf(txn(), environment_->keys, key);
    if (!record)
        return std::nullopt;
    return record->security;
}

void Store::setSecurity(KeyId key, std::string_view securityRecord) {
    MDB_txn* t = txn();
    if (auto record = recordOf(t, environment_->keys, key)) {
        record->security = Bytes(securityRecord);
        putRecord(t, environment_->keys, key, *record);
    }
    touch(key, Change::Security);
}

std::uint64_t Store::changeCounter() {
    return metaNumber(txn(), environment_->meta, kChanges);
}

std::optional<ChangeStamps> Store::stamps(KeyId key) {
    auto record = recordOf(txn(), environment_->keys, key);
    if (!record)
        return std::nullopt;
    ChangeStamps stamps;
    for (int k = 0; k < 3; ++k) {
        stamps.self[k] = record->self[k];
        stamps.subtree[k] = record->tree[k];
    }
    return stamps;
}

void Store::setDenial(std::wstring_view path, std::optional<REGSAM> access) {
    const std::string fold = folded(path);
    if (access) {
        std::string payload;
        putU32(payload, static_cast<std::uint32_t>(*access));
        putEntry(txn(), environment_->denials, 0, fold, std::move(payload));
    } else {
        eraseEntry(txn(), environment_->denials, 0, fold);
    }
}

std::optional<REGSAM> Store::denial(std::wstring_view path) {
    auto payload = findEntry(txn(), environment_->denials, 0, folded(path));
    if (!payload)
        return std::nullopt;
    return static_cast<REGSAM>(Reader(*payload).u32());
}

// Raises the machine's change counter and stamps the key, and every key above it, with the new count.
void Store::touch(KeyId key, Change change) {
    MDB_txn* t = txn();
    const std::uint64_t stamp = metaNumber(t, environment_->meta, kChanges) + 1;
    setMetaNumber(t, environment_->meta, kChanges, stamp);
    const auto index = static_cast<int>(change);
    for (KeyId at = key; at != 0;) {
        auto record = recordOf(t, environment_->keys, at);
        if (!record)
            break;
        if (at == key) {
            record->self[index] = stamp;
            if (change != Change::Security)
                record->writeTime = now();
        }
        record->tree[index] = stamp;
        putRecord(t, environment_->keys, at, *record);
        at = record->parent;
    }
}

} // namespace wincompat::registry
