// The registry database's environment, one per process and file. Every library of a process carries its
// own copy of wincompat, but the database may be opened only once in a process (its file locks belong to
// the process, not to the opener), so the copies share this small library's environment. Its interface is
// plain C: the copies do not share a C++ runtime.
#pragma once

#include <lmdb.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct wincompat_registry_environment {
    MDB_env* env;
    MDB_dbi keys;     // key id -> the key's record
    MDB_dbi children; // parent id and folded name -> the child's id
    MDB_dbi values;   // key id and folded value name -> the value
    MDB_dbi meta;     // counters and the layout's version
    MDB_dbi denials;  // folded key path -> refused access (test hook)
    void* state;      // the library's own
};

// The process's environment for `file`, opened (and the file made) on first use; its tables stand once it
// returns. 0 or an LMDB or errno code; `*out` stays valid until the process ends.
__attribute__((visibility("default"))) int
wincompat_registry_open(const char* file, const struct wincompat_registry_environment** out);

// Begins a transaction (mdb_txn_begin's flags) once the data file is found to hold every page the
// database's newest commit names. 0, or EIO for a file cut short, or an LMDB or errno code. Without the
// look, a read of a page past the file's end would end the process with SIGBUS. A file cut short while a
// transaction is running is not caught.
__attribute__((visibility("default"))) int
wincompat_registry_begin(const struct wincompat_registry_environment* environment, unsigned flags,
                         MDB_txn** txn);

// The machine's write lock: taken by one writer of all processes at a time. Waits up to `timeout_ms`;
// 0, or EBUSY when the wait ran out, or an errno code.
__attribute__((visibility("default"))) int
wincompat_registry_lock_writer(const struct wincompat_registry_environment* environment, int timeout_ms);
__attribute__((visibility("default"))) void
wincompat_registry_unlock_writer(const struct wincompat_registry_environment* environment);

#ifdef __cplusplus
}
#endif
