#include "votedb/vote_db.h"

#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/language.h"
#include "door/log.h"
#include "door/run_error.h"
#include "door/text_routines.h"
#include "platform/dos_error.h"
#include "platform/files.h"

#include "platform/locks.h"
#include "platform/state.h"
#include "votedb/journal.h"
#include <algorithm>
#include <vector>

namespace zv {

VoteState Votes;

void ResetVoteState() {
    Votes = VoteState{};
}

static const bool kRegistered = platform::RegisterStateReset(&ResetVoteState);

static BoothCounts CurrentBoothCounts() {
    return {Votes.BoothCount, CountUnvotedBooths()};
}
static const bool kCountsRegistered = SetBoothCountSource(&CurrentBoothCounts);

namespace {
void AfterChange();
} // namespace

static const bool kChangeListener = SetChangeListener(&AfterChange);

namespace {

using platform::File;
using platform::OpenMode;

// Opens an existing file for reading and writing, or creates it empty when there is none.
// Any other failure (an existing file that cannot be opened) is a run-time error: creating
// over it would destroy it.
void OpenOrCreate(File& f, const std::string& path) {
    int e = f.Open(path, OpenMode::ReadWrite);
    if (e == platform::kFileNotFound) e = f.Open(path, OpenMode::Create);
    CheckIo(e);
}

// Opens a file that must already exist.
void OpenExisting(File& f, const std::string& path) {
    CheckIo(f.Open(path, OpenMode::ReadWrite));
}

std::int64_t SizeOf(const File& f) {
    std::int64_t size = f.Size();
    if (size < 0) RunError(platform::kDiskReadError);
    return size;
}

std::string ReadAll(File& f) {
    std::string data(static_cast<std::size_t>(SizeOf(f)), '\0');
    CheckIo(f.Seek(0));
    CheckIo(f.Read(data.data(), data.size()));
    return data;
}

// The caller's name as a record holds it: RealName keeps at most 30 characters, so a longer
// drop-file name is compared in that form (else it would never find its own record again).
std::string_view RecordName() {
    std::string_view name = Caller.UserName;
    return name.substr(0, ShortString<30>::Capacity);
}

void CheckPosition(std::uint8_t n) {
    if (n < 1 || n > kMaxBooths) RunError(platform::kRangeCheckError);
}

// Voted entries n..95 take the entry above them and entry 96 becomes 0; 97..100 stay.
template <class Byte> void ShiftVoted(Byte* voted /* voted[1..100] */, int n) {
    for (int m = n; m < kMaxBooths; ++m)
        voted[m] = voted[m + 1];
    voted[kMaxBooths] = 0;
}

// The files as a change finds them (created empty when missing).
std::string ReadFileOf(std::string_view extension) {
    File f;
    OpenOrCreate(f, DataFileName(extension));
    std::string data = ReadAll(f);
    CheckIo(f.Close());
    return data;
}

std::vector<BoothRecord> DecodeBooths(std::string_view idx) {
    std::size_t count = std::min<std::size_t>(idx.size() / kBoothRecordSize, kMaxBooths);
    std::vector<BoothRecord> out(count);
    for (std::size_t i = 0; i < count; ++i)
        DecodeBooth(idx.substr(i * kBoothRecordSize, kBoothRecordSize), out[i]);
    return out;
}

std::vector<BoothRecord> DiskBooths() {
    return DecodeBooths(ReadFileOf(kBoothIndexExt));
}

// Where booth n of this session's table stands in booths (the index as the files hold it
// now): its position, 0 when it is gone, -1 when booths alike in content leave it open. While
// nothing changed since the table was read, position n is the booth; otherwise its content
// finds it, and only when no other booth looks the same.
int Locate(const std::vector<BoothRecord>& booths, std::uint8_t n, bool unchanged) {
    const BoothRecord& mine = Votes.BoothTable[n];
    if (unchanged && n >= 1 && n <= static_cast<int>(booths.size()) &&
        SameBooth(booths[n - 1u], mine))
        return n;
    int found = 0;
    int alike = 0;
    for (std::size_t i = 0; i < booths.size(); ++i)
        if (SameBooth(booths[i], mine)) {
            ++alike;
            found = static_cast<int>(i + 1);
        }
    return alike > 1 ? -1 : found;
}

// Whether another node changed the database since the booth table was read.
bool TableCurrent() {
    return DatabaseChanges() == Votes.SeenChanges;
}

// Locate in multi-node mode. A single node is the only writer: its table is the index.
int Where(std::uint8_t n, const std::vector<BoothRecord>& booths) {
    return Cfg.MultiNode ? Locate(booths, n, TableCurrent()) : n;
}

ChangeResult NotFound(int located) {
    return located == 0 ? ChangeResult::BoothGone : ChangeResult::BoothsChanged;
}

// The caller's record in the bytes of ".USR": the first one with the caller's name, or a new
// one in the slot after the last record (Slot 0: no 8-bit slot is left).
struct CallerRecord {
    UserRecord Record;
    std::size_t Slot = 0;
};

CallerRecord CallerIn(std::string_view usr) {
    const std::string_view name = RecordName();
    const std::size_t records = usr.size() / kUserRecordSize;
    const std::size_t searched = std::min<std::size_t>(records, kMaxUsers);
    CallerRecord me;
    for (std::size_t i = 0; i < searched; ++i) {
        DecodeUser(usr.substr(i * kUserRecordSize, kUserRecordSize), me.Record);
        if (me.Record.RealName == name) {
            me.Slot = i + 1;
            return me;
        }
    }
    me.Record = UserRecord{};
    me.Record.RealName = name;
    me.Slot = records < kMaxUsers ? records + 1 : 0;
    return me;
}

// A language the session set for the caller without storing it (the one language there is)
// goes into the record with the caller's next change, as the record's other fields do.
void CarrySessionLanguage(UserRecord& record) {
    if (!(Votes.CurrentUser.Language == Votes.LoadedUser.Language))
        record.Language = Votes.CurrentUser.Language;
}

// The caller's record as the session's own, and as what it last read.
void TakeCaller(const CallerRecord& me) {
    Votes.CurrentUser = me.Record;
    Votes.LoadedUser = me.Record;
    Votes.UserSlot = static_cast<std::uint8_t>(me.Slot);
}

bool NameFreeIn(std::string_view usr, std::string_view name) {
    if (name.empty()) return false;
    const std::string_view own = RecordName();
    const std::size_t records = usr.size() / kUserRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
        UserRecord r;
        DecodeUser(usr.substr(i * kUserRecordSize, kUserRecordSize), r);
        if ((r.Alias == name || r.RealName == name) && !(r.RealName == own)) return false;
    }
    return true;
}

// One change to the database: from its start it holds the database (multi-node mode) and
// collects its writes; it ends stored (journalled and applied) or refused (nothing written).
// Either end reads the table and the caller's record again in multi-node mode.
class Change {
  public:
    Change() { BeginChange(); }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    void Write(std::string_view extension, std::int64_t offset, std::string bytes) {
        AddToChange({JournalOp::Write, std::string(extension), offset, std::move(bytes)});
    }
    // Writes record bytes at offset unless the file (its bytes in `file`) holds them already.
    void WriteChanged(std::string_view extension, std::string_view file, std::size_t offset,
                      std::string bytes) {
        if (file.substr(std::min(offset, file.size()), bytes.size()) == bytes) return;
        Write(extension, static_cast<std::int64_t>(offset), std::move(bytes));
    }
    void Replace(std::string_view extension, std::string bytes) {
        AddToChange({JournalOp::Replace, std::string(extension), 0, std::move(bytes)});
    }
    ChangeOutcome Store(std::uint8_t position) {
        CommitChange();
        return {ChangeResult::Done, position};
    }
    ChangeOutcome Refuse(ChangeResult result, std::uint8_t position = 0) {
        AbandonChange();
        CommitChange();
        return {result, position};
    }
};

void FindUserIn(const std::string& data) {
    TakeCaller(CallerIn(data));
}

// After every change of this session: the index and the caller's record as the files hold
// them now, so that positions in memory are the files' positions.
void AfterChange() {
    if (!Cfg.MultiNode) return;
    LoadBooths();
    FindUserIn(ReadFileOf(kUsersExt));
}

void DeleteBoothAt(std::uint8_t n, Change& change) {
    // The four files are read first and their new contents built in memory; the change then
    // replaces each file whole (a temporary renamed over it) under one journal, so a crash
    // leaves the database as it was before or after, never with half of it rewritten.
    auto readExisting = [](std::string_view ext) {
        File f;
        OpenExisting(f, DataFileName(ext));
        std::string data = ReadAll(f);
        CheckIo(f.Close());
        return data;
    };
    std::string answers = readExisting(kAnswersExt);
    std::string users = readExisting(kUsersExt);
    std::string comments = readExisting(kCommentsExt);

    // 1. The answer record the booth leaves.
    const std::uint8_t hole = Votes.BoothTable[n].AnswerSlot;

    // 2. Close the gap in the table.
    for (int i = n; i < Votes.BoothCount; ++i)
        Votes.BoothTable[i] = Votes.BoothTable[i + 1];
    Votes.BoothTable[Votes.BoothCount] = BoothRecord{};
    --Votes.BoothCount;

    // 3. Answers: the last record fills the hole, so the file stays dense.
    if (Votes.BoothCount == 0) {
        answers.clear();
    } else {
        const auto last = static_cast<std::int64_t>(answers.size() / kAnswerRecordSize);
        if (hole == 0 || hole > last) {
            // The booth owned no record of the file: there is nothing to move, and moving
            // the last record out of the file would lose it.
        } else if (hole == last) {
            answers.resize(static_cast<std::size_t>(last - 1) * kAnswerRecordSize);
        } else {
            // The owner of the last record; when no booth claims it, the search ends at the
            // last position, which takes the hole.
            int owner = 1;
            while (owner < Votes.BoothCount && Votes.BoothTable[owner].AnswerSlot != last)
                ++owner;
            Votes.BoothTable[owner].AnswerSlot = hole;
            const std::string moved = answers.substr(
                static_cast<std::size_t>(last - 1) * kAnswerRecordSize, kAnswerRecordSize);
            DecodeAnswers(moved, Votes.CurrentAnswers);
            answers.resize(static_cast<std::size_t>(last - 1) * kAnswerRecordSize);
            answers.replace(static_cast<std::size_t>(hole - 1) * kAnswerRecordSize,
                            kAnswerRecordSize, moved);
        }
    }

    // 4. The index, from the table.
    std::string index;
    index.reserve(static_cast<std::size_t>(Votes.BoothCount) * kBoothRecordSize);
    for (int i = 1; i <= Votes.BoothCount; ++i)
        index += EncodeBooth(Votes.BoothTable[i]);

    // 5. Every caller's Voted entries. Only whole records are touched; the bytes outside
    // Voted, and a partial record at the end, stay exactly as they were.
    const std::size_t records = users.size() / kUserRecordSize;
    for (std::size_t i = 0; i < records; ++i)
        ShiftVoted(users.data() + i * kUserRecordSize + 61, n);

    // 6. The same shift in memory.
    ShiftVoted(Votes.CurrentUser.Voted.data(), n);

    // 7. Comments: compacted.
    std::size_t firstChange = 0;
    comments.resize(CompactComments(comments, n, &firstChange));

    change.Replace(kAnswersExt, std::move(answers));
    change.Replace(kBoothIndexExt, std::move(index));
    change.Replace(kUsersExt, std::move(users));
    change.Replace(kCommentsExt, std::move(comments));
}

// The comment aliases of an alias change: every header of the caller's comments that does not
// carry the alias yet, rewritten in place within the change.
void RenameCommentAliases(std::string_view alias, Change& change) {
    const std::string data = ReadFileOf(kCommentsExt);
    const std::string_view name = RecordName();
    WalkComments(data, [&](CommentRecord c, std::size_t at) {
        if (!(c.AuthorName == name) || c.AuthorAlias == alias) return;
        c.AuthorAlias = alias;
        char out[kCommentHeaderSize];
        EncodeCommentHeader(c, out);
        change.Write(kCommentsExt, static_cast<std::int64_t>(at), std::string(out, sizeof out));
    });
}

} // namespace

std::string_view RefusalText(ChangeResult result) {
    switch (result) {
    case ChangeResult::AlreadyVoted:
        return "You Have Already Voted In This Booth.";
    case ChangeResult::AlreadyCommented:
        return "You Have Already Commented On This Booth.";
    case ChangeResult::BoothGone:
        return "That Booth Was Deleted On Another Node Meanwhile.";
    case ChangeResult::BoothsChanged:
        return "The Booths Changed On Another Node Meanwhile.  Please Try Again.";
    case ChangeResult::AnswersFull:
        return "That Booth Filled Up On Another Node Meanwhile.";
    case ChangeResult::CallerFileFull:
        return "The Caller File Is Full: Nothing Was Saved.";
    case ChangeResult::CommentFileDamaged:
        return "The Comment File Is Damaged: Nothing Was Saved.";
    case ChangeResult::Done:
    case ChangeResult::NameTaken:
    case ChangeResult::NoRoomForBooth:
        break;
    }
    return "";
}

std::string DataFileName(std::string_view extension) {
    std::string name = Cfg.FileBaseName + std::string(extension);
    return platform::ResolvePath(Door.DataPath, name);
}

void LoadBooths() {
    DatabaseReadLock reading;
    Votes.SeenChanges = DatabaseChanges();
    const std::vector<BoothRecord> booths = DiskBooths();
    // A partial record at the end is not a booth; records past the 96th cannot be addressed
    // by the 8-bit positions and Voted entries, so they are left alone on disk.
    Votes.BoothCount = static_cast<std::uint8_t>(booths.size());
    for (std::size_t n = 1; n <= booths.size(); ++n)
        Votes.BoothTable[n] = booths[n - 1];
}

void EnsureCommentFile() {
    const std::string path = DataFileName(kCommentsExt);
    HoldDatabase();
    File f;
    int e = f.Open(path, OpenMode::Read);
    // Comments are appended to it without a journal: its name must be on the disk before the
    // first one is acknowledged.
    if (e == platform::kFileNotFound && !(e = f.Open(path, OpenMode::Create)))
        e = platform::SyncDirectory(platform::DirectoryOf(path));
    CheckIo(e);
    CheckIo(f.Close());
    ReleaseDatabase();
}

void FindUser() {
    DatabaseReadLock reading;
    FindUserIn(ReadFileOf(kUsersExt));
}

void LoadAnswers(std::uint8_t n) {
    CheckPosition(n);
    DatabaseReadLock reading;
    std::uint8_t slot = Votes.BoothTable[n].AnswerSlot;
    if (Cfg.MultiNode) {
        // Another node's deletion may have moved this booth's answer record since the index
        // was read: its slot as the index holds it now (none when the booth is gone; a vote
        // in it is then refused). Among look-alikes the one holding the slot this session
        // knows is shown; the vote decides again under the lock.
        const std::vector<BoothRecord> booths = DiskBooths();
        int pos = Locate(booths, n, TableCurrent());
        for (std::size_t i = 0; pos < 0 && i < booths.size(); ++i)
            if (SameBooth(booths[i], Votes.BoothTable[n]) && booths[i].AnswerSlot == slot)
                pos = static_cast<int>(i + 1);
        if (pos < 0) pos = 0;
        slot = pos ? booths[static_cast<std::size_t>(pos - 1)].AnswerSlot : 0;
        if (pos) Votes.BoothTable[n].AnswerSlot = slot;
    }
    Votes.LoadedBooth = Votes.BoothTable[n];
    Votes.LoadedPosition = n;
    File f;
    OpenOrCreate(f, DataFileName(kAnswersExt));
    if (slot == 0) {
        // No answer record assigned yet.
        Votes.CurrentAnswers = AnswerRecord{};
        Votes.LoadedAnswers = AnswerRecord{};
        CheckIo(f.Close());
        return;
    }
    std::string bytes(kAnswerRecordSize, '\0');
    CheckIo(f.Seek(static_cast<std::int64_t>(slot - 1) * kAnswerRecordSize));
    // A slot past the end of the file is a short read: run-time error 100.
    CheckIo(f.Read(bytes.data(), bytes.size()));
    CheckIo(f.Close());
    DecodeAnswers(bytes, Votes.CurrentAnswers);
    Votes.LoadedAnswers = Votes.CurrentAnswers;
}

bool IsNameFree(std::string_view name) {
    DatabaseReadLock reading;
    File f;
    CheckIo(f.Open(DataFileName(kUsersExt), OpenMode::Read));
    std::string data = ReadAll(f);
    CheckIo(f.Close());
    return NameFreeIn(data, name);
}

ChangeOutcome CastVote(std::uint8_t n, const AnswerRecord& answers, std::uint8_t voted) {
    CheckPosition(n);
    Change change;
    const std::string idx = ReadFileOf(kBoothIndexExt);
    const std::vector<BoothRecord> booths = DecodeBooths(idx);
    const int pos = Where(n, booths);
    if (pos <= 0) return change.Refuse(NotFound(pos));
    const auto at = static_cast<std::size_t>(pos);
    BoothRecord disk = Cfg.MultiNode ? booths[at - 1] : Votes.BoothTable[n];

    // One vote per caller, decided on the caller's record as the files hold it now.
    const std::string usr = ReadFileOf(kUsersExt);
    CallerRecord me = CallerIn(usr);
    if (me.Slot == 0) return change.Refuse(ChangeResult::CallerFileFull);
    const std::uint8_t before = Votes.LoadedUser.Voted[n];
    const std::uint8_t now = me.Record.Voted[at];
    const bool several = disk.VotesPerCaller >= 2;
    const int cast = std::max(0, voted - before);
    if (several ? now + cast > disk.VotesPerCaller : now != 0)
        return change.Refuse(ChangeResult::AlreadyVoted, static_cast<std::uint8_t>(pos));

    // The answers there now, with this visit's votes and added answers.
    const std::string asr = ReadFileOf(kAnswersExt);
    const auto records = static_cast<int>(asr.size() / kAnswerRecordSize);
    AnswerRecord merged = answers;
    std::array<std::uint8_t, kMaxAnswers + 1> moved{};
    if (disk.AnswerSlot == 0) {
        if (records >= 255) RunError(platform::kRangeCheckError);
        disk.AnswerSlot = static_cast<std::uint8_t>(records + 1);
    } else if (disk.AnswerSlot > records) {
        RunError(platform::kDiskReadError);
    } else {
        DecodeAnswers(std::string_view(asr).substr(static_cast<std::size_t>(disk.AnswerSlot - 1) *
                                                       kAnswerRecordSize,
                                                   kAnswerRecordSize),
                      merged);
        const bool sameLoad =
            Votes.LoadedPosition == n && SameBooth(Votes.LoadedBooth, Votes.BoothTable[n]);
        const AnswerRecord loaded = sameLoad ? Votes.LoadedAnswers : AnswerRecord{};
        const int known = std::min<int>(loaded.AnswerCount, kMaxAnswers);
        for (int k = 1; k <= known; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const int tally = merged.Tally[i] + answers.Tally[i] - loaded.Tally[i];
            merged.Tally[i] = static_cast<std::uint8_t>(std::clamp(tally, 0, 255));
        }
        for (int k = known + 1; k <= std::min<int>(answers.AnswerCount, kMaxAnswers); ++k) {
            if (merged.AnswerCount >= kMaxAnswers) return change.Refuse(ChangeResult::AnswersFull);
            const auto to = static_cast<std::size_t>(++merged.AnswerCount);
            merged.Answer[to] = answers.Answer[static_cast<std::size_t>(k)];
            merged.Tally[to] = answers.Tally[static_cast<std::size_t>(k)];
            moved[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(to);
        }
    }
    if (merged.AnswerCount > 17) ClearFlagBit(disk.Options, kAnswersOpen);
    std::uint8_t value = several ? static_cast<std::uint8_t>(now + cast) : voted;
    if (!several && value <= kMaxAnswers && moved[value] != 0) value = moved[value];
    me.Record.Voted[at] = value;
    CarrySessionLanguage(me.Record);

    // The tally and the caller's entry in one change: never counted without being marked. The
    // index record is written only when it changed (a first answer slot, answers closed).
    change.WriteChanged(kAnswersExt, asr,
                        static_cast<std::size_t>(disk.AnswerSlot - 1) * kAnswerRecordSize,
                        EncodeAnswers(merged));
    change.WriteChanged(kBoothIndexExt, idx, (at - 1) * kBoothRecordSize, EncodeBooth(disk));
    change.WriteChanged(kUsersExt, usr, (me.Slot - 1) * kUserRecordSize, EncodeUser(me.Record));
    const ChangeOutcome done = change.Store(static_cast<std::uint8_t>(pos));
    if (!Cfg.MultiNode) {
        Votes.BoothTable[at] = disk;
        TakeCaller(me);
    }
    Votes.CurrentAnswers = merged;
    Votes.LoadedAnswers = merged;
    Votes.LoadedBooth = disk;
    Votes.LoadedPosition = static_cast<std::uint8_t>(pos);
    return done;
}

ChangeOutcome AddBooth(const BoothRecord& booth, const AnswerRecord& answers) {
    Change change;
    const std::string idx = ReadFileOf(kBoothIndexExt);
    const std::size_t count = idx.size() / kBoothRecordSize;
    const std::size_t records = ReadFileOf(kAnswersExt).size() / kAnswerRecordSize;
    if (count >= static_cast<std::size_t>(kMaxBooths) || records >= 255)
        return change.Refuse(ChangeResult::NoRoomForBooth);
    BoothRecord added = booth;
    added.AnswerSlot = static_cast<std::uint8_t>(records + 1);
    // Both records in one change: a booth never points at an answer record that is not there,
    // and a new answer record never stays without its booth.
    change.Write(kAnswersExt, static_cast<std::int64_t>(records * kAnswerRecordSize),
                 EncodeAnswers(answers));
    change.Write(kBoothIndexExt, static_cast<std::int64_t>(count * kBoothRecordSize),
                 EncodeBooth(added));
    const auto pos = static_cast<std::uint8_t>(count + 1);
    const ChangeOutcome done = change.Store(pos);
    if (!Cfg.MultiNode) {
        Votes.BoothTable[pos] = added;
        Votes.BoothCount = pos;
    }
    Votes.CurrentAnswers = answers;
    Votes.LoadedAnswers = answers;
    Votes.LoadedBooth = added;
    Votes.LoadedPosition = pos;
    return done;
}

ChangeOutcome DeleteBooth(std::uint8_t n) {
    if (n < 1 || n > Votes.BoothCount) RunError(platform::kRangeCheckError);
    Change change;
    const int pos = Cfg.MultiNode ? Where(n, DiskBooths()) : n;
    if (pos <= 0) return change.Refuse(NotFound(pos));
    if (Cfg.MultiNode) {
        // The table and the caller's record as the files hold them, for the shift.
        LoadBooths();
        FindUserIn(ReadFileOf(kUsersExt));
    }
    DeleteBoothAt(static_cast<std::uint8_t>(pos), change);
    return change.Store(static_cast<std::uint8_t>(pos));
}

ChangeOutcome StoreAlias(std::string_view alias, bool renameComments) {
    Change change;
    const std::string usr = ReadFileOf(kUsersExt);
    CallerRecord me = CallerIn(usr);
    if (me.Slot == 0) return change.Refuse(ChangeResult::CallerFileFull);
    if (!NameFreeIn(usr, alias)) return change.Refuse(ChangeResult::NameTaken);
    me.Record.Alias = alias;
    CarrySessionLanguage(me.Record);
    change.WriteChanged(kUsersExt, usr, (me.Slot - 1) * kUserRecordSize, EncodeUser(me.Record));
    if (renameComments) RenameCommentAliases(me.Record.Alias.View(), change);
    const ChangeOutcome done = change.Store(0);
    TakeCaller(me);
    return done;
}

ChangeOutcome StoreLanguage(std::string_view language) {
    Change change;
    const std::string usr = ReadFileOf(kUsersExt);
    CallerRecord me = CallerIn(usr);
    if (me.Slot == 0) return change.Refuse(ChangeResult::CallerFileFull);
    me.Record.Language = language;
    change.WriteChanged(kUsersExt, usr, (me.Slot - 1) * kUserRecordSize, EncodeUser(me.Record));
    const ChangeOutcome done = change.Store(0);
    TakeCaller(me);
    return done;
}

ChangeOutcome AppendComment(std::uint8_t n, CommentRecord c) {
    CheckPosition(n);
    // One append, not a journalled change: written whole or cut back to where it began.
    HoldDatabase();
    ChangeOutcome outcome;
    const int pos = Cfg.MultiNode ? Where(n, DiskBooths()) : n;
    File f;
    OpenOrCreate(f, DataFileName(kCommentsExt));
    const std::string data = ReadAll(f);
    if (pos <= 0) {
        outcome.Result = NotFound(pos);
    } else {
        bool commented = false;
        const std::size_t whole = WalkComments(data, [&](const CommentRecord& e, std::size_t) {
            if (e.BoothNo == pos && !TestFlagBit(e.CommentFlags, kCommentDeleted) &&
                e.AuthorName == RecordName())
                commented = true;
        });
        if (whole < data.size())
            outcome.Result = ChangeResult::CommentFileDamaged; // it would swallow the entry
        else if (commented)
            outcome.Result = ChangeResult::AlreadyCommented;
    }
    if (outcome.Done()) {
        c.BoothNo = static_cast<std::uint8_t>(pos);
        outcome.Position = c.BoothNo;
        const std::string bytes = EncodeComment(c);
        const auto size = static_cast<std::int64_t>(data.size());
        int e = f.Seek(size);
        if (!e) e = f.Write(bytes.data(), bytes.size());
        // On the disk before the caller is told it is saved.
        if (!e) e = f.Sync();
        if (e) {
            // A full disk: what part of the entry reached the file goes again.
            f.Truncate(size);
            f.Close();
            RunError(e);
        }
    }
    CheckIo(f.Close());
    ReleaseDatabase();
    return outcome;
}

CommentThread ReadComments(std::uint8_t n) {
    CheckPosition(n);
    DatabaseReadLock reading;
    int pos = n;
    if (Cfg.MultiNode) {
        const int found = Locate(DiskBooths(), n, TableCurrent());
        if (found > 0) pos = found;
    }
    File f;
    CheckIo(f.Open(DataFileName(kCommentsExt), OpenMode::Read));
    const std::string data = ReadAll(f);
    CheckIo(f.Close());
    CommentThread thread;
    const std::size_t whole = WalkComments(data, [&](CommentRecord c, std::size_t at) {
        if (c.BoothNo != pos || TestFlagBit(c.CommentFlags, kCommentDeleted)) return;
        if (c.AuthorName == RecordName()) thread.CallerCommented = true;
        // Longer than any comment the door writes: not shown.
        if (c.TextLength > kMaxCommentText) return;
        c.Text = data.substr(at + kCommentHeaderSize, c.TextLength);
        thread.Entries.push_back(std::move(c));
    });
    thread.DamagedTail = whole < data.size();
    return thread;
}

bool SameBooth(const BoothRecord& a, const BoothRecord& b) {
    return a.Created == b.Created && a.Title == b.Title && a.Creator == b.Creator &&
           a.Question1 == b.Question1;
}

void RefreshFromDisk() {
    if (!Cfg.MultiNode) return;
    DatabaseReadLock reading;
    if (DatabaseChanges() == Votes.SeenChanges) return;
    LoadBooths();
    FindUserIn(ReadFileOf(kUsersExt));
}

std::uint8_t CountUnvotedBooths() {
    int count = 0;
    for (int n = 1; n <= Votes.BoothCount; ++n)
        if (Votes.CurrentUser.Voted[static_cast<std::size_t>(n)] == 0) ++count;
    return static_cast<std::uint8_t>(count);
}

} // namespace zv
