#include "votedb/journal.h"

#include "config/settings.h"
#include "door/init_exit.h"
#include "door/log.h"
#include "door/run_error.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/state.h"
#include "votedb/vote_db.h"

#include <array>

namespace zv {
namespace {

constexpr std::string_view kMagic{"ZVJRNL1\0", 8};
constexpr std::array<std::string_view, 4> kExtensions = {".IDX", ".ASR", ".USR", ".CMT"};

std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU32(std::string& out, std::uint32_t v) {
    char b[4];
    PutLe32(b, v);
    out.append(b, 4);
}

std::string PathOf(const std::string& dir, const std::string& base, std::string_view ext) {
    return platform::ResolvePath(dir, base + std::string(ext));
}

bool KnownExtension(std::string_view ext) {
    for (std::string_view e : kExtensions)
        if (e == ext) return true;
    return false;
}

// One step of a change on the files; each is idempotent, so a replay after a crash in the
// middle of applying finishes the change whatever part of it was done.
int ApplyOp(const std::string& dir, const std::string& base, const JournalOp& op) {
    const std::string path = PathOf(dir, base, op.Extension);
    if (op.What == JournalOp::Replace) {
        const std::string temp = platform::TemporaryNameFor(path);
        // Already renamed when the temporary is gone.
        if (!platform::IsRegularFile(temp)) return 0;
        return platform::RenameFile(temp, path);
    }
    platform::File f;
    int e = f.Open(path, platform::OpenMode::ReadWrite);
    if (e == 2) e = f.Open(path, platform::OpenMode::Create);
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

} // namespace

std::string EncodeJournal(const std::vector<JournalOp>& ops) {
    std::string out(kMagic);
    PutU32(out, static_cast<std::uint32_t>(ops.size()));
    for (const JournalOp& op : ops) {
        out.push_back(static_cast<char>(op.What));
        out.append(op.Extension.substr(0, 4));
        out.append(4 - std::min<std::size_t>(4, op.Extension.size()), '\0');
        const auto offset = static_cast<std::uint64_t>(op.Offset);
        PutU32(out, static_cast<std::uint32_t>(offset & 0xFFFFFFFFu));
        PutU32(out, static_cast<std::uint32_t>(offset >> 32));
        const bool carries = op.What == JournalOp::Write;
        PutU32(out, carries ? static_cast<std::uint32_t>(op.Bytes.size()) : 0);
        if (carries) out.append(op.Bytes);
    }
    PutU32(out, Crc32(out));
    return out;
}

bool DecodeJournal(std::string_view bytes, std::vector<JournalOp>* ops) {
    ops->clear();
    if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    if (GetLe32(bytes.data() + body.size()) != Crc32(body)) return false;
    std::size_t at = kMagic.size();
    const std::uint32_t count = GetLe32(body.data() + at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 17 > body.size()) return false;
        JournalOp op;
        const auto kind = static_cast<std::uint8_t>(body[at]);
        if (kind < JournalOp::Write || kind > JournalOp::Replace) return false;
        op.What = static_cast<JournalOp::Kind>(kind);
        op.Extension = std::string(body.substr(at + 1, 4));
        if (!KnownExtension(op.Extension)) return false;
        const std::uint64_t offset =
            GetLe32(body.data() + at + 5) |
            (static_cast<std::uint64_t>(GetLe32(body.data() + at + 9)) << 32);
        op.Offset = static_cast<std::int64_t>(offset);
        const std::uint32_t length = GetLe32(body.data() + at + 13);
        at += 17;
        if (length > body.size() - at) return false;
        op.Bytes = std::string(body.substr(at, length));
        at += length;
        ops->push_back(std::move(op));
    }
    return at == body.size();
}

int CommitOps(const std::string& dir, const std::string& base, const std::vector<JournalOp>& ops) {
    if (ops.empty()) return 0;
    // The whole new files first: until the journal names them they are garbage.
    for (const JournalOp& op : ops) {
        if (op.What != JournalOp::Replace) continue;
        const std::string temp = platform::TemporaryNameFor(PathOf(dir, base, op.Extension));
        platform::File f;
        int e = f.Open(temp, platform::OpenMode::Create);
        if (!e && !op.Bytes.empty()) e = f.Write(op.Bytes.data(), op.Bytes.size());
        if (!e) e = f.Sync();
        if (!e) e = f.Close();
        if (!e) e = platform::CopyFileMode(PathOf(dir, base, op.Extension), temp);
        if (e) return e;
    }
    const std::string journal = PathOf(dir, base, ".JNL");
    {
        const std::string bytes = EncodeJournal(ops);
        platform::File f;
        int e = f.Open(journal, platform::OpenMode::Create);
        if (!e) e = f.Write(bytes.data(), bytes.size());
        if (!e) e = f.Sync();
        if (!e) e = f.Close();
        if (!e) e = platform::SyncDirectory(platform::DirectoryOf(journal));
        if (e) return e;
    }
    for (const JournalOp& op : ops)
        if (int e = ApplyOp(dir, base, op)) return e;
    if (int e = platform::RemoveFile(journal)) return e;
    return platform::SyncDirectory(platform::DirectoryOf(journal));
}

Recovery RecoverJournal(const std::string& dir, const std::string& base, int* error) {
    *error = 0;
    const std::string journal = PathOf(dir, base, ".JNL");
    if (!platform::IsRegularFile(journal)) {
        RemoveTemporaries(dir, base);
        return Recovery::Nothing;
    }
    std::optional<std::string> bytes = platform::ReadWholeFile(journal);
    if (!bytes) {
        *error = 100;
        return Recovery::Nothing;
    }
    std::vector<JournalOp> ops;
    Recovery result = Recovery::Discarded;
    if (DecodeJournal(*bytes, &ops)) {
        for (const JournalOp& op : ops)
            if ((*error = ApplyOp(dir, base, op))) return Recovery::Nothing;
        result = Recovery::Finished;
    }
    RemoveTemporaries(dir, base);
    if ((*error = platform::RemoveFile(journal))) return Recovery::Nothing;
    *error = platform::SyncDirectory(platform::DirectoryOf(journal));
    return result;
}

namespace {

struct ChangeState {
    bool Open = false;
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

void LogRecovery(Recovery r) {
    if (r == Recovery::Finished)
        WriteLog("Unfinished change of an ended session completed.");
    else if (r == Recovery::Discarded)
        WriteLog("Unfinished change of an ended session dropped.");
}

void OpenLockFile() {
    if (Pending.Lock.IsOpen()) return;
    CheckIo(Pending.Lock.Open(platform::ResolvePath(Door.DataPath, Cfg.FileBaseName + ".DBL")));
}

void TakeOrFail(platform::LockKind kind) {
    OpenLockFile();
    if (Pending.Lock.LockWithin(kind, kDatabaseLockWaitMs)) return;
    WriteLog("Vote database held by another node for too long: session ended.");
    RunError(5);
}
const bool kRegistered = platform::RegisterStateReset(&ResetChangeState);

} // namespace

void HoldDatabase() {
    if (!Cfg.MultiNode) return;
    if (Pending.Depth++ > 0) return;
    TakeOrFail(platform::LockKind::Exclusive);
    // A node killed in the middle of a change left its journal: it is finished before this
    // change reads anything (and before this change's journal would take its place).
    if (platform::IsRegularFile(PathOf(Door.DataPath, Cfg.FileBaseName, ".JNL"))) {
        int error = 0;
        const Recovery r = RecoverJournal(Door.DataPath, Cfg.FileBaseName, &error);
        LogRecovery(r);
        CheckIo(error);
    }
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
    Votes.ChangeRefused = false;
    Pending.Open = true;
    Pending.Ops.clear();
}

bool ChangeOpen() {
    return Pending.Open;
}

void AbandonChange() {
    Pending.Ops.clear();
}

void AddToChange(JournalOp op) {
    Pending.Ops.push_back(std::move(op));
}

void CommitChange() {
    std::vector<JournalOp> ops = std::move(Pending.Ops);
    Pending.Open = false;
    Pending.Ops.clear();
    CheckIo(CommitOps(Door.DataPath, Cfg.FileBaseName, ops));
    if (Cfg.MultiNode && !ops.empty()) {
        // Other nodes see by the counter that they must read the index and their caller's
        // record again.
        char bytes[4];
        PutLe32(bytes, DatabaseChanges() + 1);
        CheckIo(Pending.Lock.Rewrite(std::string_view(bytes, 4)));
    }
    if (gChangeListener) gChangeListener();
    ReleaseDatabase();
}

void RecoverDatabase() {
    HoldDatabase(); // multi-node: recovers under the lock itself
    int error = 0;
    LogRecovery(RecoverJournal(Door.DataPath, Cfg.FileBaseName, &error));
    CheckIo(error);
    ReleaseDatabase();
}

DatabaseFiles ReadDatabaseSteadily(const std::string& dir, const std::string& base) {
    // Where nodes share the door, no change is under way while the lock is held shared (a
    // journal then is one a killed node left); it is held for the read alone.
    platform::LockFile database;
    if (database.Open(PathOf(dir, base, ".DBL"), false) == 0 &&
        database.LockWithin(platform::LockKind::Shared, kDatabaseLockWaitMs))
        return ReadDatabaseFiles(dir, base);
    // A change is a journal and then a file at a time: two reads alike, each with no journal
    // before or after it, saw no change under way.
    const std::string journal = PathOf(dir, base, ".JNL");
    auto read = [&](DatabaseFiles& files) {
        const bool before = !platform::IsRegularFile(journal);
        files = ReadDatabaseFiles(dir, base);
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
