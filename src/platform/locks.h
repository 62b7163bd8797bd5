// Locks between processes and durable writes. The locks are open-file-description locks on
// a whole file: they belong to the open file, not to the process, so two LockFile objects of
// one process exclude each other just as two nodes do, and the kernel drops a lock when its
// process dies (a crash or SIGKILL never leaves one behind). Failures come back as the DOS
// error numbers of files.h.
#pragma once

#include "platform/dos_error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::platform {

enum class LockKind { Shared, Exclusive };

// A file held open for locking; its contents may be read and written too (the in-use stamp,
// a counter). Not copyable; closing it (or destroying it) lets the lock go.
class LockFile {
  public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    LockFile(LockFile&& o) noexcept;
    LockFile& operator=(LockFile&& o) noexcept;

    // Opens path for reading and writing, creating it (empty) when create is set. A path
    // that names something other than a regular file is refused (error 5) without blocking.
    int Open(const std::string& path, bool create = true);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Takes the lock at once or not at all; true when taken. Taking the other kind while
    // holding one converts it.
    bool TryLock(LockKind kind);
    // Waits at most timeoutMs (on the monotonic clock: not the test clock, and not moved by
    // setting the system time) for the lock, blocked in the kernel; taken the moment the
    // holder lets go or dies. Signals that arrive meanwhile do not end the wait.
    bool LockWithin(LockKind kind, int timeoutMs);
    void Unlock();
    bool Held() const { return held_; }
    // Whether the path this file was opened by still names this very file (not removed or
    // replaced since): a lock on a file that has been unlinked protects nothing.
    bool StillNamed() const;

    // Whole contents, and replacing them (truncate + write at 0).
    int ReadAll(std::string* out) const;
    int Rewrite(std::string_view data);
    int Sync();

  private:
    int fd_ = -1;
    bool held_ = false;
    std::string path_;
};

// Tests: every LockWithin waits at most ms (negative: its own time again), so that a case
// about a lock held too long need not wait out the door's limit. Reset with the session state.
void CapLockWaits(int ms);

// Whether some other open file holds a lock of either kind on path (false when the file
// does not exist or is no regular file). The question is answered without taking a lock.
bool IsLockedByOther(const std::string& path);

// fsync of a file by path, and of a directory (so that a create, rename or unlink in it is
// on disk). dir may be empty (current directory) and may end in "/".
int SyncFile(const std::string& path);
int SyncDirectory(const std::string& dir);
// The directory part of a path ("" when it has none).
std::string DirectoryOf(const std::string& path);

// Writes data to a temporary file beside path, syncs it, renames it over path and syncs the
// directory: a reader (or a crash) sees the old contents or the new, never a mix. The new
// file keeps the owner, group and mode of the old one; where this user may not give it that
// owner the old file stays and the result is kOwnerNotKept. A symbolic link at path stays a
// link: its target is replaced.
int ReplaceFileAtomically(const std::string& path, std::string_view data);
// The name of the temporary file ReplaceFileAtomically uses for path (a left-over one after
// a crash is garbage: the rename never happened).
std::string TemporaryNameFor(const std::string& path);
// Gives `path` the owner, group and permission bits of `like` (nothing when `like` does not
// exist): a file that replaces another keeps the owner and the access the sysop gave the old
// one. kOwnerNotKept (recorded against `like`) when this user may not give a file that owner
// or group; the temporary must then not take the old file's place.
inline constexpr int kOwnerNotKept = kAccessDenied;
int CopyOwnerAndMode(const std::string& like, const std::string& path);
// The file a path names after following symbolic links (the path itself when it is no link;
// a dangling link gives the missing target's path).
std::string LinkTarget(const std::string& path);
// rename(2), then a sync of the target's directory.
int RenameFile(const std::string& from, const std::string& to);

// Test hook for crash tests: when the environment variable ZAVVOTE_KILL_AT holds n > 0, the
// n-th durable step of the process (a write, truncate, sync, rename or unlink of a file
// through this layer) kills the process with SIGKILL just before it happens. With
// ZAVVOTE_TRACE_WRITES naming a file, every such step is appended there as "n op path"
// first. Costs one branch when neither is set.
void DurableStep(const char* op, const std::string& path);
// The same from inside a test (a forked child): kill at the n-th step from now (0 = never).
void KillAtDurableStep(long n);

} // namespace zv::platform
