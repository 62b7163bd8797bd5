#include "votedb/journal.h"

#include "config/file_names.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/log.h"
#include "door/run_error.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/state.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

constexpr std::string_view kMagicV1{"ZVJRNL1\0", 8};
constexpr std::string_view kMagic{"ZVJRNL2\0", 8};
constexpr std::array<std::string_view, 4> kExtensions = {kBoothIndexExt, kAnswersExt, kUsersExt,
                                                         kCommentsExt};

void PutU32(std::string& out, std::uint32_t v) {
    char b[4];
    PutLe32(b, v);
    out.append(b, 4);
}

void PutI64(std::string& out, std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    PutU32(out, static_cast<std::uint32_t>(u & 0xFFFFFFFFu));
    PutU32(out, static_cast<std::uint32_t>(u >> 32));
}

std::int64_t GetI64(const char* p) {
    return static_cast<std::int64_t>(GetLe32(p) |
                                     (static_cast<std::uint64_t>(GetLe32(p + 4)) << 32));
}

// A record file of the database. Through a symbolic link the target is meant: writes go
// through the link, and a replacement is made beside the target and renamed over it, so the
// link stays a link.
std::string PathOf(const std::string& dir, const std::string& base, std::string_view ext) {
    return platform::LinkTarget(platform::ResolvePath(dir, base + std::string(ext)));
}

std::string JournalPath(const std::string& dir, const std::string& base) {
    return platform::ResolvePath(dir, base + kJournalExt);
}

bool KnownExtension(std::string_view ext) {
    for (std::string_view e : kExtensions)
        if (e == ext) return true;
    return false;
}

// -1 when the file does not exist.
std::int64_t SizeOnDisk(const std::string& path) {
    platform::File f;
    if (f.Open(path, platform::OpenMode::Read) != 0) return -1;
    return f.Size();
}

// One step of a change on the files. Writes and size changes are idempotent, so a replay
// after a crash in the middle of applying finishes the change whatever part of it was done.
// A replacement whose temporary is gone is an error in a live change; in recovery it counts
// as done only when the file holds the replacement's contents (the journal's CRC).
int ApplyOp(const std::string& dir, const std::string& base, const JournalOp& op, bool recovering,
            std::string* why) {
    const std::string path = PathOf(dir, base, op.Extension);
    if (op.What == JournalOp::Replace) {
        const std::string temp = platform::TemporaryNameFor(path);
        if (platform::IsRegularFile(temp)) return platform::RenameFile(temp, path);
        if (!recovering) return platform::NoteFileFailure(temp, 2);
        // A journal of the first layout has no CRC: its replacement was renamed.
        if (op.SizeAfter < 0) return 0;
        std::optional<std::string> now = platform::ReadWholeFile(path);
        if (now && static_cast<std::int64_t>(now->size()) == op.SizeAfter && Crc32(*now) == op.Crc)
            return 0;
        if (why)
            *why = temp + " is missing and " + path +
                   " does not hold its contents: the journal cannot be finished";
        return platform::NoteFileFailure(temp, 2);
    }
    platform::File f;
    int e = f.Open(path, platform::OpenMode::ReadWrite);
    if (e == platform::kFileNotFound) e = f.Open(path, platform::OpenMode::Create);
    if (e) return e;
    if (op.What == JournalOp::Resize) {
        if (f.Size() != op.Offset && (e = f.Truncate(op.Offset))) return e;
    } else {
        if ((e = f.Seek(op.Offset)) || (e = f.Write(op.Bytes.data(), op.Bytes.size()))) return e;
    }
    if ((e = f.Sync())) return e;
    return f.Close();
}

void RemoveTemporaries(const std::string& dir, const std::string& base) {
    for (std::string_view ext : kExtensions) {
        const std::string temp = platform::TemporaryNameFor(PathOf(dir, base, ext));
        if (platform::IsRegularFile(temp)) platform::RemoveFile(temp);
    }
}

// A file replaced whole and then written again in the same change would leave nothing to
// prove the replacement by: the later steps are applied to the replacement's contents, and
// steps before a replacement of their file are dropped (it overwrites them).
std::vector<JournalOp> Folded(const std::vector<JournalOp>& ops) {
    std::vector<JournalOp> out;
    for (const JournalOp& op : ops) {
        auto replaced = std::find_if(out.begin(), out.end(), [&](const JournalOp& o) {
            return o.What == JournalOp::Replace && o.Extension == op.Extension;
        });
        if (op.What == JournalOp::Replace) {
            std::erase_if(out, [&](const JournalOp& o) { return o.Extension == op.Extension; });
            out.push_back(op);
        } else if (replaced == out.end()) {
            out.push_back(op);
        } else if (op.What == JournalOp::Resize) {
            replaced->Bytes.resize(static_cast<std::size_t>(op.Offset));
        } else {
            const auto at = static_cast<std::size_t>(op.Offset);
            if (replaced->Bytes.size() < at + op.Bytes.size())
                replaced->Bytes.resize(at + op.Bytes.size());
            replaced->Bytes.replace(at, op.Bytes.size(), op.Bytes);
        }
    }
    return out;
}

// The sizes a file may have while its journal is applied: before, and after each step.
bool SizeFits(const JournalFile& file, const std::vector<JournalOp>& ops, std::int64_t now) {
    std::int64_t low = file.SizeBefore, high = file.SizeBefore;
    for (const JournalOp& op : ops) {
        if (op.Extension != file.Extension || op.SizeAfter < 0) continue;
        low = std::min(low, op.SizeAfter);
        high = std::max(high, op.SizeAfter);
    }
    return now >= low && now <= high;
}

std::string SizeText(std::int64_t size) {
    return size < 0 ? std::string("missing") : std::to_string(size) + " bytes";
}

} // namespace

std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string EncodeJournal(const std::vector<JournalOp>& ops,
                          const std::vector<JournalFile>& before) {
    std::string out(kMagic);
    PutU32(out, static_cast<std::uint32_t>(before.size()));
    for (const JournalFile& f : before) {
        out.append(f.Extension.substr(0, 4));
        out.append(4 - std::min<std::size_t>(4, f.Extension.size()), '\0');
        PutI64(out, f.SizeBefore);
    }
    PutU32(out, static_cast<std::uint32_t>(ops.size()));
    std::vector<std::pair<std::string, std::int64_t>> sizes;
    for (const JournalFile& f : before)
        sizes.emplace_back(f.Extension, f.SizeBefore);
    for (const JournalOp& op : ops) {
        out.push_back(static_cast<char>(op.What));
        out.append(op.Extension.substr(0, 4));
        out.append(4 - std::min<std::size_t>(4, op.Extension.size()), '\0');
        PutI64(out, op.Offset);
        const bool carries = op.What == JournalOp::Write;
        PutU32(out, carries ? static_cast<std::uint32_t>(op.Bytes.size()) : 0);
        // The file's size after this step, from its size before and the steps so far.
        std::int64_t after = -1;
        auto known = std::find_if(sizes.begin(), sizes.end(),
                                  [&](const auto& s) { return s.first == op.Extension; });
        if (op.What == JournalOp::Replace) {
            after = static_cast<std::int64_t>(op.Bytes.size());
        } else if (known != sizes.end()) {
            const std::int64_t was = std::max<std::int64_t>(known->second, 0);
            after = op.What == JournalOp::Resize
                        ? op.Offset
                        : std::max(was, op.Offset + static_cast<std::int64_t>(op.Bytes.size()));
        }
        if (known != sizes.end()) known->second = after;
        PutI64(out, after);
        PutU32(out, op.What == JournalOp::Replace ? Crc32(op.Bytes) : 0);
        if (carries) out.append(op.Bytes);
    }
    PutU32(out, Crc32(out));
    return out;
}

bool DecodeJournal(std::string_view bytes, std::vector<JournalOp>* ops,
                   std::vector<JournalFile>* before) {
    ops->clear();
    if (before) before->clear();
    if (bytes.size() < kMagic.size() + 8) return false;
    const bool v1 = bytes.substr(0, kMagicV1.size()) == kMagicV1;
    if (!v1 && bytes.substr(0, kMagic.size()) != kMagic) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    if (GetLe32(bytes.data() + body.size()) != Crc32(body)) return false;
    std::size_t at = kMagic.size();
    if (!v1) {
        const std::uint32_t files = GetLe32(body.data() + at);
        at += 4;
        for (std::uint32_t i = 0; i < files; ++i) {
            if (at + 12 > body.size()) return false;
            JournalFile f{std::string(body.substr(at, 4)), GetI64(body.data() + at + 4)};
            if (!KnownExtension(f.Extension)) return false;
            if (before) before->push_back(std::move(f));
            at += 12;
        }
        if (at + 4 > body.size()) return false;
    }
    const std::uint32_t count = GetLe32(body.data() + at);
    at += 4;
    const std::size_t stepHead = v1 ? 17 : 29;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + stepHead > body.size()) return false;
        JournalOp op;
        const auto kind = static_cast<std::uint8_t>(body[at]);
        if (kind < JournalOp::Write || kind > JournalOp::Replace) return false;
        op.What = static_cast<JournalOp::Kind>(kind);
        op.Extension = std::string(body.substr(at + 1, 4));
        if (!KnownExtension(op.Extension)) return false;
        op.Offset = GetI64(body.data() + at + 5);
        const std::uint32_t length = GetLe32(body.data() + at + 13);
        if (!v1) {
            op.SizeAfter = GetI64(body.data() + at + 17);
            op.Crc = GetLe32(body.data() + at + 25);
        }
        at += stepHead;
        if (length > body.size() - at) return false;
        op.Bytes = std::string(body.substr(at, length));
        at += length;
        ops->push_back(std::move(op));
    }
    return at == body.size();
}

int CommitOps(const std::string& dir, const std::string& base,
              const std::vector<JournalOp>& given) {
    if (given.empty()) return 0;
    std::vector<JournalOp> ops = Folded(given);
    // The whole new files first: until the journal names them they are garbage. Each takes
    // the owner, group and mode of the file it replaces; where that is not allowed (another
    // user's file, written by a member of its group) the file is rewritten in place instead,
    // through the journal, and so stays the file it was.
    std::vector<JournalOp> steps;
    // A change that stops before its journal is written leaves none of its temporaries (they
    // may also hold the space a full disk needs). The failure stays the one recorded.
    auto dropTemporaries = [&](int error) {
        const platform::FileFailure failed = platform::LastFileFailure();
        for (const JournalOp& made : steps)
            if (made.What == JournalOp::Replace)
                platform::RemoveFile(platform::TemporaryNameFor(PathOf(dir, base, made.Extension)));
        return platform::NoteFileFailure(failed.Path, error);
    };
    for (JournalOp& op : ops) {
        if (op.What != JournalOp::Replace) {
            steps.push_back(std::move(op));
            continue;
        }
        const std::string path = PathOf(dir, base, op.Extension);
        const std::string temp = platform::TemporaryNameFor(path);
        platform::File f;
        int e = f.Open(temp, platform::OpenMode::Create);
        if (!e && !op.Bytes.empty()) e = f.Write(op.Bytes.data(), op.Bytes.size());
        if (!e) e = f.Sync();
        if (!e) e = f.Close();
        if (e) {
            if (f.IsOpen() || platform::IsRegularFile(temp)) platform::RemoveFile(temp);
            platform::NoteFileFailure(temp, e);
            return dropTemporaries(e);
        }
        if (platform::CopyOwnerAndMode(path, temp) != 0) {
            platform::RemoveFile(temp);
            const auto size = static_cast<std::int64_t>(op.Bytes.size());
            steps.push_back({JournalOp::Write, op.Extension, 0, std::move(op.Bytes)});
            steps.push_back({JournalOp::Resize, op.Extension, size, ""});
            continue;
        }
        steps.push_back(std::move(op));
    }
    // The temporaries' names on the disk before the journal's: a cut may keep some names of a
    // directory and not others, and a journal whose temporary is missing would be replayed in
    // part.
    if (std::any_of(steps.begin(), steps.end(),
                    [](const JournalOp& op) { return op.What == JournalOp::Replace; }))
        if (int e = platform::SyncDirectory(platform::DirectoryOf(JournalPath(dir, base))))
            return dropTemporaries(e);
    std::vector<JournalFile> before;
    for (const JournalOp& op : steps) {
        if (std::any_of(before.begin(), before.end(),
                        [&](const JournalFile& f) { return f.Extension == op.Extension; }))
            continue;
        const std::string path = PathOf(dir, base, op.Extension);
        before.push_back({op.Extension, SizeOnDisk(path)});
        // A file this user may not write is found out before the journal promises the change.
        if (op.What != JournalOp::Replace && before.back().SizeBefore >= 0) {
            platform::File f;
            if (int e = f.Open(path, platform::OpenMode::ReadWrite)) return dropTemporaries(e);
        }
    }
    const std::string journal = JournalPath(dir, base);
    {
        const std::string bytes = EncodeJournal(steps, before);
        platform::File f;
        int e = f.Open(journal, platform::OpenMode::Create);
        if (!e) e = f.Write(bytes.data(), bytes.size());
        if (!e) e = f.Sync();
        if (!e) e = f.Close();
        if (!e) e = platform::SyncDirectory(platform::DirectoryOf(journal));
        if (e) return e;
    }
    for (const JournalOp& op : steps)
        if (int e = ApplyOp(dir, base, op, false, nullptr)) return e;
    if (int e = platform::RemoveFile(journal)) return e;
    return platform::SyncDirectory(platform::DirectoryOf(journal));
}

Recovery RecoverJournal(const std::string& dir, const std::string& base, int* error,
                        std::string* why) {
    *error = 0;
    if (why) why->clear();
    const std::string journal = JournalPath(dir, base);
    if (!platform::IsRegularFile(journal)) {
        RemoveTemporaries(dir, base);
        return Recovery::Nothing;
    }
    std::optional<std::string> bytes = platform::ReadWholeFile(journal);
    if (!bytes) {
        *error = platform::NoteFileFailure(journal, 100);
        return Recovery::Nothing;
    }
    std::vector<JournalOp> ops;
    std::vector<JournalFile> files;
    Recovery result = Recovery::Discarded;
    if (DecodeJournal(*bytes, &ops, &files)) {
        // A journal is applied only to the files it was written for.
        for (const JournalFile& f : files) {
            const std::string path = PathOf(dir, base, f.Extension);
            const std::int64_t now = SizeOnDisk(path);
            if (SizeFits(f, ops, now)) continue;
            if (why)
                *why = journal + " was written for other files (" + path + " is " + SizeText(now) +
                       ", the journal's change began at " + SizeText(f.SizeBefore) +
                       "): left in place, nothing applied";
            *error = platform::NoteFileFailure(journal, 100);
            return Recovery::Refused;
        }
        for (const JournalOp& op : ops)
            if ((*error = ApplyOp(dir, base, op, true, why)))
                return why && !why->empty() ? Recovery::Refused : Recovery::Nothing;
        result = Recovery::Finished;
    }
    RemoveTemporaries(dir, base);
    if ((*error = platform::RemoveFile(journal))) return Recovery::Nothing;
    *error = platform::SyncDirectory(platform::DirectoryOf(journal));
    return result;
}

bool LockDoorAfterTools(platform::LockFile& lock, platform::LockKind kind) {
    if (lock.TryLock(kind)) return true;
    for (int look = 0; look < 10; ++look) {
        std::string holder;
        if (lock.ReadAll(&holder) == 0 && holder == kToolHoldStamp)
            return lock.LockWithin(kind, kToolHoldWaitMs);
        if (lock.LockWithin(kind, 10)) return true;
    }
    return false;
}

DoorHold::~DoorHold() {
    // The door first, then the database: a session waiting for the door finds the database
    // lock free as soon as it gets in.
    if (made_ && flag_.Held()) platform::RemoveFile(flagPath_);
    flag_.Close();
    database_.Close();
}

DoorHold::Result DoorHold::Take(const std::string& dir, const std::string& base) {
    flagPath_ = platform::ResolvePath(dir, kInUseFileName);
    const bool existed = platform::IsRegularFile(flagPath_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (int e = flag_.Open(flagPath_, true)) {
            why_ = flagPath_ + " cannot be opened (" + std::string(RunErrorText(e)) + "; " +
                   platform::DescribeAccess(flagPath_, "zavvote-db") + ")";
            return Result::Failed;
        }
        // Another tool's hold is waited for; a session's is not.
        if (!LockDoorAfterTools(flag_, platform::LockKind::Exclusive)) {
            flag_.Close();
            why_ = "a session holds the door (" + flagPath_ + " is locked)";
            return Result::InUse;
        }
        // A session that ended removed the file after it was opened here: take the new one.
        if (flag_.StillNamed()) break;
        flag_.Close();
    }
    if (!flag_.Held()) {
        why_ = flagPath_ + " keeps being replaced";
        return Result::InUse;
    }
    made_ = !existed;
    // Sessions that start meanwhile see that a tool, not a caller, has the door.
    if (int e = flag_.Rewrite(kToolHoldStamp)) {
        why_ = flagPath_ + " cannot be written (" + std::string(RunErrorText(e)) + "; " +
               platform::DescribeAccess(flagPath_, "zavvote-db") + ")";
        return Result::Failed;
    }
    // Where nodes share the door, a reader (the results export) may hold the database lock
    // for a moment: that is waited for.
    const std::string dbl = platform::ResolvePath(dir, base + kDatabaseLockExt);
    if (database_.Open(dbl, false) == 0 &&
        !database_.LockWithin(platform::LockKind::Exclusive, kDatabaseLockWaitMs)) {
        why_ = "a session holds the database (" + dbl + " is locked)";
        return Result::InUse;
    }
    return Result::Held;
}

std::int64_t CutTornComment(const std::string& dir, const std::string& base, int* error) {
    *error = 0;
    const std::string path = PathOf(dir, base, kCommentsExt);
    const std::optional<std::string> data = platform::ReadWholeFile(path);
    if (!data) return 0; // none yet: the start makes it
    const std::size_t whole = WalkComments(*data, [](const CommentRecord&, std::size_t) {});
    if (!IsTornCommentTail(std::string_view(*data).substr(whole))) return 0;
    platform::File f;
    int e = f.Open(path, platform::OpenMode::ReadWrite);
    if (!e) e = f.Truncate(static_cast<std::int64_t>(whole));
    if (!e) e = f.Sync();
    if (f.IsOpen() && !e) e = f.Close();
    *error = e;
    return e ? 0 : static_cast<std::int64_t>(data->size() - whole);
}

namespace {

struct ChangeState {
    std::vector<JournalOp> Ops;
    // Multi-node: the database lock file, how often HoldDatabase holds it, and whether a
    // shared lock is taken for reading.
    platform::LockFile Lock;
    int Depth = 0;
    int Readers = 0;
};
void (*gChangeListener)() = nullptr;
ChangeState Pending;

void ResetChangeState() {
    Pending = ChangeState{};
}

// Recovery for the door: one log line for what it did; a journal it cannot finish ends the
// session as a run-time error whose log line says why.
Recovery RecoverOrFail() {
    int cutError = 0;
    if (const std::int64_t cut = CutTornComment(Door.DataPath, Cfg.FileBaseName, &cutError))
        WriteLog("Torn comment cut off: " + std::to_string(cut) +
                 " bytes of an ended session's unfinished comment.");
    CheckIo(cutError);
    int error = 0;
    std::string why;
    const Recovery r = RecoverJournal(Door.DataPath, Cfg.FileBaseName, &error, &why);
    if (r == Recovery::Finished)
        WriteLog("Unfinished change of an ended session completed.");
    else if (r == Recovery::Discarded)
        WriteLog("Unfinished change of an ended session dropped.");
    if (!why.empty()) WriteLog(why);
    CheckIo(error);
    return r;
}

void OpenLockFile() {
    if (Pending.Lock.IsOpen()) return;
    CheckIo(Pending.Lock.Open(
        platform::ResolvePath(Door.DataPath, Cfg.FileBaseName + kDatabaseLockExt)));
}

void TakeOrFail(platform::LockKind kind) {
    OpenLockFile();
    if (Pending.Lock.LockWithin(kind, kDatabaseLockWaitMs)) return;
    WriteLog("Vote database held by another node for too long: session ended.");
    platform::ForgetFileFailure(); // no file operation failed: none is named
    RunError(platform::kAccessDenied);
}
const bool kRegistered = platform::RegisterStateReset(&ResetChangeState);

} // namespace

// Raises the change counter (the lock held exclusively): other nodes see by it that they must
// read the index and their caller's record again.
static void CountChange() {
    char bytes[4];
    PutLe32(bytes, DatabaseChanges() + 1);
    CheckIo(Pending.Lock.Rewrite(std::string_view(bytes, 4)));
}

void HoldDatabase() {
    if (!Cfg.MultiNode) return;
    if (Pending.Depth++ > 0) return;
    TakeOrFail(platform::LockKind::Exclusive);
    // A node killed in the middle of a change left its journal: it is finished before this
    // change reads anything (and before this change's journal would take its place).
    if (platform::IsRegularFile(JournalPath(Door.DataPath, Cfg.FileBaseName)) &&
        RecoverOrFail() == Recovery::Finished)
        CountChange(); // the killed node never raised the counter for what the replay applied
}

void ReleaseDatabase() {
    if (!Cfg.MultiNode || Pending.Depth == 0) return;
    if (--Pending.Depth > 0) return;
    // Back to the shared lock when a reader is still inside.
    if (Pending.Readers > 0)
        TakeOrFail(platform::LockKind::Shared);
    else
        Pending.Lock.Unlock();
}

bool DatabaseHeld() {
    return Pending.Depth > 0;
}

DatabaseReadLock::DatabaseReadLock() {
    if (!Cfg.MultiNode || Pending.Depth > 0) return;
    if (Pending.Readers++ == 0) TakeOrFail(platform::LockKind::Shared);
    taken_ = true;
}

DatabaseReadLock::~DatabaseReadLock() {
    if (!taken_) return;
    if (--Pending.Readers == 0 && Pending.Depth == 0) Pending.Lock.Unlock();
}

std::uint32_t DatabaseChanges() {
    if (!Cfg.MultiNode) return 0;
    OpenLockFile();
    std::string bytes;
    CheckIo(Pending.Lock.ReadAll(&bytes));
    return bytes.size() >= 4 ? GetLe32(bytes.data()) : 0;
}

bool SetChangeListener(void (*listener)()) {
    gChangeListener = listener;
    return true;
}

void BeginChange() {
    HoldDatabase();
    Pending.Ops.clear();
}

void AbandonChange() {
    Pending.Ops.clear();
}

void AddToChange(JournalOp op) {
    Pending.Ops.push_back(std::move(op));
}

void CommitChange() {
    std::vector<JournalOp> ops = std::move(Pending.Ops);
    Pending.Ops.clear();
    CheckIo(CommitOps(Door.DataPath, Cfg.FileBaseName, ops));
    if (Cfg.MultiNode && !ops.empty()) CountChange();
    if (gChangeListener) gChangeListener();
    ReleaseDatabase();
}

void RecoverDatabase() {
    HoldDatabase(); // multi-node: recovers under the lock itself
    RecoverOrFail();
    ReleaseDatabase();
}

DatabaseFiles ReadDatabaseSteadily(const std::string& dir, const std::string& base,
                                   bool withComments) {
    // Where nodes share the door, no change is under way while the lock is held shared (a
    // journal then is one a killed node left); it is held for the read alone.
    platform::LockFile database;
    if (database.Open(platform::ResolvePath(dir, base + kDatabaseLockExt), false) == 0 &&
        database.LockWithin(platform::LockKind::Shared, kDatabaseLockWaitMs))
        return ReadDatabaseFiles(dir, base, withComments);
    database.Close();
    // Holding the door as a session does, no session runs to change the files: without a
    // journal on disk (a change a killed session left) one read is whole. The hold ends
    // before any waiting below, so a session that starts meanwhile can finish that change.
    // A door locked already (a session's, another tool's) is not tried: taking it would look
    // for a tool's hold for a moment first.
    const std::string journal = JournalPath(dir, base);
    if (!platform::IsLockedByOther(platform::ResolvePath(dir, kInUseFileName))) {
        DoorHold door;
        if (door.Take(dir, base) == DoorHold::Result::Held && !platform::IsRegularFile(journal))
            return ReadDatabaseFiles(dir, base, withComments);
    }
    // A change is a journal and then a file at a time: two reads alike, each with no journal
    // before or after it, saw no change under way.
    auto read = [&](DatabaseFiles& files) {
        const bool before = !platform::IsRegularFile(journal);
        files = ReadDatabaseFiles(dir, base, withComments);
        return before && !platform::IsRegularFile(journal);
    };
    DatabaseFiles last;
    bool lastQuiet = read(last);
    const std::int64_t until = platform::MonotonicMs() + kDatabaseLockWaitMs;
    while (platform::MonotonicMs() < until) {
        DatabaseFiles next;
        const bool quiet = read(next);
        const bool alike = next.Idx == last.Idx && next.Asr == last.Asr && next.Usr == last.Usr &&
                           next.Cmt == last.Cmt;
        last = std::move(next);
        if (quiet && lastQuiet && alike) break;
        lastQuiet = quiet;
        platform::SleepMs(20);
    }
    return last;
}

} // namespace zv
