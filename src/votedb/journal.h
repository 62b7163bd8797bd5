// Changes to the record files that are whole or absent after a crash. A change that touches
// more than one record or file is collected first, then written as a journal (FileBaseName
// + ".JNL" in the door directory, synced), then applied, and the journal removed. A session
// killed at any point leaves either no journal (nothing applied yet, or everything done) or
// a journal that the next start, or zavvote-db, replays to the end. Whole-file rewrites go to
// a temporary file beside the target that the change renames over it. The journal's layout
// is in HACKING.md.
#pragma once

#include "platform/locks.h"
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
    // Set by the journal: the file's size once this step is applied (-1 unknown), and for
    // Replace the CRC-32 of the new contents (what proves a rename already happened).
    std::int64_t SizeAfter = -1;
    std::uint32_t Crc = 0;
};

// A file a change touches and its size before the change (-1: it did not exist). The journal
// carries them so that it is applied only to the files it was written for.
struct JournalFile {
    std::string Extension;
    std::int64_t SizeBefore = -1;
};

// The journal's bytes for ops (Replace ops carry no contents there: theirs are in the
// temporary files), and back. Decoding fails (false) on a torn or damaged journal. A file of
// ops missing from `before` is not checked at recovery; a journal of the first layout decodes
// with no files.
std::string EncodeJournal(const std::vector<JournalOp>& ops,
                          const std::vector<JournalFile>& before = {});
bool DecodeJournal(std::string_view bytes, std::vector<JournalOp>* ops,
                   std::vector<JournalFile>* before = nullptr);
std::uint32_t Crc32(std::string_view data);

// Applies ops to the files of dir/base whole: temporaries, journal, changes, syncs, journal
// removed. A file replaced whole keeps its owner, group and mode; where this user may not
// give a new file that owner, the file is rewritten in place through the journal instead.
// Returns 0 or the DOS error of the first step that failed (the journal then stays for
// recovery; platform::LastFileFailure names the file).
int CommitOps(const std::string& dir, const std::string& base, const std::vector<JournalOp>& ops);

enum class Recovery { Nothing, Finished, Discarded, Refused };
// Puts the database of dir/base back to a whole state after a crash: a whole journal is
// replayed to its end, a torn one (the crash came before anything was applied) is dropped,
// and temporary files of a change that never reached its journal are removed. A journal
// whose files do not have the sizes it was written for (another database's), or whose
// replacement is gone without its result being there, is Refused and left in place with
// *error 100 and *why saying so. *error gets 0 or a DOS error number.
Recovery RecoverJournal(const std::string& dir, const std::string& base, int* error,
                        std::string* why = nullptr);

// A comment is one append without a journal, the last step before its writer is told it is
// saved: an entry torn at the end of ".CMT" (shorter than one whole entry) was never
// acknowledged and is cut off. A longer damaged tail is damage, not a torn append, and stays
// for the repair tool. Returns the bytes cut (0: none); *error gets 0 or a DOS error number.
std::int64_t CutTornComment(const std::string& dir, const std::string& base, int* error);

// A tool's hold on the door (zavvote-db): INUSE.FLG locked exclusively as a single-node
// session locks it, and the database lock of multi-node mode as a change takes it, for as
// long as the object lives. Taking it fails while any session runs (or another tool holds
// it); INUSE.FLG is removed at the end only when this hold made it.
// While a tool holds the door INUSE.FLG holds kToolHoldStamp (an end time no session
// writes): a session that finds the door taken waits up to kToolHoldWaitMs for such a hold to
// end instead of turning its caller away.
inline constexpr std::string_view kToolHoldStamp{"\xFF\xFF\xFF\xFF\xFF\xFF", 6};
inline constexpr int kToolHoldWaitMs = 10000;
// A session's lock on INUSE.FLG (open in lock): taken at once, or after a tool's hold ends.
// A tool writes its stamp just after it takes the lock, so a lock held without it is looked
// at for a moment more before it counts as another session's.
bool LockDoorAfterTools(platform::LockFile& lock, platform::LockKind kind);
class DoorHold {
  public:
    enum class Result { Held, InUse, Failed };
    Result Take(const std::string& dir, const std::string& base);
    // Why Take did not give Held, in words for the sysop.
    const std::string& Why() const { return why_; }
    ~DoorHold();

  private:
    platform::LockFile flag_, database_;
    std::string flagPath_, why_;
    bool made_ = false;
};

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
// export): under the database lock, shared, where nodes share the door; else read once with
// the door held (DoorHold) when no session runs and no journal is on disk; elsewhere never
// between the steps of a change (a journal on disk before or after the read, or two reads
// that differ), which is waited for up to kDatabaseLockWaitMs and then read as it stands.
// Writes nothing but the hold's INUSE.FLG. Without comments the .CMT file is left unread
// (results need none).
DatabaseFiles ReadDatabaseSteadily(const std::string& dir, const std::string& base,
                                   bool withComments = true);

} // namespace zv
