// The registry database's environment, shared by every copy of wincompat in a process.
#include "registry_environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A byte of the data file far beyond any size it reaches, locked (open-file-description lock) while one
// process writes. The database's own write lock cannot be waited on for a bounded time.
constexpr off_t kWriterByte = off_t{1} << 40;
constexpr size_t kMapSize = size_t{1} << 30; // address space only: the file grows as data is written
constexpr unsigned kMaxReaders = 1024;
constexpr int kLayoutTimeoutMs = 60000;

struct Entry {
    wincompat_registry_environment environment{};
    std::mutex writers; // the writers of this process, whichever copy they come from
    int fd = -1;
    off_t pageSize = 0; // the database's, as its header gives it
    std::mutex opening;
    std::atomic<bool> ready{false};
};

std::mutex& openMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Environments stay open until the process ends: copies of wincompat may use them from their static
// destructors.
std::map<std::string, Entry*>& opened() {
    static auto* map = new std::map<std::string, Entry*>;
    return *map;
}

Entry* entryOf(const wincompat_registry_environment* environment) {
    return static_cast<Entry*>(environment->state);
}

int lockByte(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kWriterByte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// Whether the data file holds every page that the newest commit names: 0, or EIO when it is shorter (an
// errno code when it cannot be looked at). The file is mapped, and a read of a page past its end would end
// the process with SIGBUS, so every transaction looks first. The two header pages are read from the map
// too: a file that lost them is refused before they are read.
int checkFileHoldsPages(const Entry& entry) {
    struct stat file {};
    if (fstat(entry.fd, &file) != 0)
        return errno;
    if (file.st_size < 2 * entry.pageSize)
        return EIO;
    MDB_envinfo info{};
    mdb_env_info(entry.environment.env, &info);
    const off_t needed = (static_cast<off_t>(info.me_last_pgno) + 1) * entry.pageSize;
    if (needed <= file.st_size)
        return 0;
    // A writer of another process may have committed since the first look: it writes a commit's pages
    // before the header that names them, so the file has grown by now unless it was cut short.
    if (fstat(entry.fd, &file) != 0)
        return errno;
    return needed <= file.st_size ? 0 : EIO;
}

int beginTransaction(const wincompat_registry_environment& environment, unsigned flags, MDB_txn** txn) {
    if (int rc = checkFileHoldsPages(*entryOf(&environment)); rc != 0)
        return rc;
    return mdb_txn_begin(environment.env, nullptr, flags, txn);
}

int openTables(wincompat_registry_environment& environment, bool create) {
    MDB_txn* txn = nullptr;
    int rc = beginTransaction(environment, create ? 0 : MDB_RDONLY, &txn);
    if (rc != MDB_SUCCESS)
        return rc;
    const std::pair<const char*, MDB_dbi*> tables[] = {{"keys", &environment.keys},
                                                       {"children", &environment.children},
                                                       {"values", &environment.values},
                                                       {"meta", &environment.meta},
                                                       {"denials", &environment.denials}};
    for (const auto& [name, dbi] : tables) {
        rc = mdb_dbi_open(txn, name, create ? MDB_CREATE : 0, dbi);
        if (rc != MDB_SUCCESS) {
            mdb_txn_abort(txn);
            return rc;
        }
    }
    return mdb_txn_commit(txn);
}

} // namespace

extern "C" int wincompat_registry_begin(const wincompat_registry_environment* environment, unsigned flags,
                                        MDB_txn** txn) {
    return beginTransaction(*environment, flags, txn);
}

extern "C" int wincompat_registry_lock_writer(const wincompat_registry_environment* environment,
                                              int timeout_ms) {
    Entry* entry = entryOf(environment);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Short steps while another writer of this process or another one is at work: writers that take
    // turns should not sleep long.
    for (int attempt = 0;; ++attempt) {
        if (entry->writers.try_lock()) {
            int rc = lockByte(entry->fd, F_WRLCK);
            if (rc == 0)
                return 0;
            entry->writers.unlock();
            if (rc != EAGAIN && rc != EACCES && rc != EINTR)
                return rc;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return EBUSY;
        std::this_thread::sleep_for(std::chrono::microseconds(attempt < 100 ? 100 : 1000));
    }
}

extern "C" void wincompat_registry_unlock_writer(const wincompat_registry_environment* environment) {
    Entry* entry = entryOf(environment);
    lockByte(entry->fd, F_UNLCK);
    entry->writers.unlock();
}

namespace {

// Opens the entry's environment and its tables; 0 or an error, after which the entry is as it was.
int openEntry(Entry& entry, const char* file) {
    MDB_env* env = nullptr;
    int rc = mdb_env_create(&env);
    if (rc != MDB_SUCCESS)
        return rc;
    if ((rc = mdb_env_set_maxdbs(env, 8)) != MDB_SUCCESS || (rc = mdb_env_set_mapsize(env, kMapSize)) ||
        (rc = mdb_env_set_maxreaders(env, kMaxReaders)) ||
        // Readers are tied to transactions, not threads; a commit is synced once (the data), so a crash
        // of the system may undo the last commit but never leaves the file inconsistent.
        (rc = mdb_env_open(env, file, MDB_NOSUBDIR | MDB_NOTLS | MDB_NOMETASYNC, 0644)) != MDB_SUCCESS) {
        mdb_env_close(env);
        return rc;
    }
    entry.environment.env = env;
    mdb_env_get_fd(env, &entry.fd);
    // The data file's descriptor would otherwise pass to every program this process starts, and with it
    // the write lock while one is held.
    fcntl(entry.fd, F_SETFD, fcntl(entry.fd, F_GETFD) | FD_CLOEXEC);
    // Opening read both header pages from the file, so their page size can be taken from the map.
    MDB_stat stat{};
    mdb_env_stat(env, &stat);
    entry.pageSize = static_cast<off_t>(stat.ms_psize);
    int dead = 0;
    mdb_reader_check(env, &dead); // read slots left by processes that ended without closing
    rc = openTables(entry.environment, false);
    if (rc == MDB_NOTFOUND) {
        rc = wincompat_registry_lock_writer(&entry.environment, kLayoutTimeoutMs);
        if (rc == 0) {
            rc = openTables(entry.environment, true);
            wincompat_registry_unlock_writer(&entry.environment);
        }
    }
    if (rc != 0) {
        mdb_env_close(env);
        entry.environment.env = nullptr;
        entry.fd = -1;
        entry.pageSize = 0;
    }
    return rc;
}

} // namespace

extern "C" int wincompat_registry_open(const char* file, const wincompat_registry_environment** out) {
    Entry* entry = nullptr;
    {
        std::lock_guard lock(openMutex());
        Entry*& slot = opened()[file];
        if (!slot) {
            slot = new Entry;
            slot->environment.state = slot;
        }
        entry = slot;
    }
    // Once open, an environment is given out without a lock: a caller may be inside a transaction.
    if (!entry->ready.load(std::memory_order_acquire)) {
        std::lock_guard lock(entry->opening);
        if (!entry->ready.load(std::memory_order_relaxed)) {
            if (int rc = openEntry(*entry, file); rc != 0)
                return rc; // the next call tries again
            entry->ready.store(true, std::memory_order_release);
        }
    }
    *out = &entry->environment;
    return 0;
}
