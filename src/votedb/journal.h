// Changes to the record files that are whole or absent after a crash. A change that touches
// more than one record or file is collected first, then written as a journal (FileBaseName
// + ".JNL" in the door directory, synced), then applied, and the journal removed. A session
// killed at any point leaves either no journal (nothing applied yet, or everything done) or
// a journal that the next start, or zavvote-db, replays to the end. Whole-file rewrites go to
// a temporary file beside the target that the change renames over it. The journal's layout
// is in HACKING.md.
#pragma once

#include "votedb/db_report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct JournalOp {
    enum Kind : std::uint8_t { Write = 1, Resize = 2, Replace = 3 };
    Kind What = Write;
    std::string Extension;   // ".IDX", ".ASR", ".USR" or ".CMT"
    std::int64_t Offset = 0; // Write: where; Resize: the new size
    std::string Bytes;       // Write: the bytes; Replace: the whole new contents
};

// The journal's bytes for ops (Replace ops carry no contents there: theirs are in the
// temporary files), and back. Decoding fails (false) on a torn or damaged journal.
std::string EncodeJournal(const std::vector<JournalOp>& ops);
bool DecodeJournal(std::string_view bytes, std::vector<JournalOp>* ops);

// Applies ops to the files of dir/base whole: temporaries, journal, changes, syncs, journal
// removed. Returns 0 or the DOS error of the first step that failed (the journal then stays
// for recovery).
int CommitOps(const std::string& dir, const std::string& base, const std::vector<JournalOp>& ops);

enum class Recovery { Nothing, Finished, Discarded };
// Puts the database of dir/base back to a whole state after a crash: a whole journal is
// replayed to its end, a torn one (the crash came before anything was applied) is dropped,
// and temporary files of a change that never reached its journal are removed. *error gets 0
// or a DOS error number.
Recovery RecoverJournal(const std::string& dir, const std::string& base, int* error);

// The vote database's use (vote_db.cpp's changes, never a screen): one change at a time.
// BeginChange holds the database (multi-node) and opens the change; AddToChange collects its
// steps; CommitChange stores them, or nothing when AbandonChange dropped them.
void BeginChange();
void AddToChange(JournalOp op);
// Drops what the change under way has collected (it is refused); the lock stays until
// CommitChange.
void AbandonChange();
// Journals and applies the change; a failure is a run-time error. Multi-node: raises the
// change counter, tells the listener (the vote state reads the files again), lets go of
// the lock.
void CommitChange();
bool SetChangeListener(void (*listener)());
// The door's recovery at start-up: logs one line when it found a journal.
void RecoverDatabase();

// Multi-node mode (Cfg.MultiNode): the database lock file FileBaseName + ".DBL" in the door
// directory, which also holds a change counter (4 bytes, little-endian) raised by every
// change. Every change holds it exclusively (BeginChange/CommitChange take and release it;
// HoldDatabase/ReleaseDatabase hold it across several changes, counted); reads hold it
// shared. A lock that cannot be had within kDatabaseLockWaitMs ends the session through the
// run-time error path with a log line. In single-node mode these do nothing: the in-use
// lock keeps every other session out.
inline constexpr int kDatabaseLockWaitMs = 5000;
void HoldDatabase();
void ReleaseDatabase();
bool DatabaseHeld();
// Shared lock while a screen reads the files; nothing when the exclusive one is held.
class DatabaseReadLock {
  public:
    DatabaseReadLock();
    ~DatabaseReadLock();
    DatabaseReadLock(const DatabaseReadLock&) = delete;
    DatabaseReadLock& operator=(const DatabaseReadLock&) = delete;

  private:
    bool taken_ = false;
};
// The counter as the lock file holds it now (a lock must be held; 0 in single-node mode).
std::uint32_t DatabaseChanges();

// The four record files read whole by a program beside the running sessions (the results
// export): under the database lock, shared, where nodes share the door; elsewhere never
// between the steps of a change (a journal on disk before or after the read, or two reads
// that differ), which is waited for up to kDatabaseLockWaitMs and then read as it stands.
// Writes nothing. Without comments the .CMT file is left unread (results need none).
DatabaseFiles ReadDatabaseSteadily(const std::string& dir, const std::string& base,
                                   bool withComments = true);

} // namespace zv
