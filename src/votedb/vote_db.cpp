#include "votedb/vote_db.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/language.h"
#include "door/run_error.h"
#include "door/text_routines.h"
#include "platform/files.h"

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

// DOS run-time error numbers used here beyond the ones the file layer returns.
constexpr int kDiskReadError = 100;
constexpr int kRangeCheckError = 201;

// Opens an existing file for reading and writing, or creates it empty when there is none.
// Any other failure (an existing file that cannot be opened) is a run-time error: creating
// over it would destroy it.
void OpenOrCreate(File& f, const std::string& path) {
    int e = f.Open(path, OpenMode::ReadWrite);
    if (e == 2) e = f.Open(path, OpenMode::Create);
    CheckIo(e);
}

// Opens a file that must already exist.
void OpenExisting(File& f, const std::string& path) {
    CheckIo(f.Open(path, OpenMode::ReadWrite));
}

std::int64_t SizeOf(const File& f) {
    std::int64_t size = f.Size();
    if (size < 0) RunError(kDiskReadError);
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
    if (n < 1 || n > kMaxBooths) RunError(kRangeCheckError);
}

// Voted entries n..95 take the entry above them and entry 96 becomes 0; 97..100 stay.
template <class Byte> void ShiftVoted(Byte* voted /* voted[1..100] */, int n) {
    for (int m = n; m < kMaxBooths; ++m)
        voted[m] = voted[m + 1];
    voted[kMaxBooths] = 0;
}

// Adds a step to the change under way, or makes it a change of its own.
void Submit(JournalOp op) {
    const bool own = !ChangeOpen();
    if (own) BeginChange();
    AddToChange(std::move(op));
    if (own) CommitChange();
}

void SubmitWrite(std::string_view extension, std::int64_t offset, std::string bytes) {
    Submit({JournalOp::Write, std::string(extension), offset, std::move(bytes)});
}

// Multi-node mode: the booth whose answers LoadAnswers read last, and where an answer this
// session added went when the change put it behind answers another node added meanwhile.
BoothRecord gLoadedBooth{};
std::array<std::uint8_t, kMaxAnswers + 1> gAnswerMoved{};

void FindUserIn(const std::string& data);
void DeleteBoothAt(std::uint8_t n);

std::string ReadFileOf(std::string_view extension) {
    File f;
    OpenOrCreate(f, DataFileName(extension));
    std::string data = ReadAll(f);
    CheckIo(f.Close());
    return data;
}

std::vector<BoothRecord> DiskBooths() {
    const std::string data = ReadFileOf(".IDX");
    std::size_t count = std::min<std::size_t>(data.size() / kBoothRecordSize, kMaxBooths);
    std::vector<BoothRecord> out(count);
    for (std::size_t i = 0; i < count; ++i)
        DecodeBooth(std::string_view(data).substr(i * kBoothRecordSize, kBoothRecordSize), out[i]);
    return out;
}

// 1-based position of booth in booths, 0 when it is not there (deleted meanwhile).
int PositionOf(const std::vector<BoothRecord>& booths, const BoothRecord& booth) {
    for (std::size_t i = 0; i < booths.size(); ++i)
        if (SameBooth(booths[i], booth)) return static_cast<int>(i + 1);
    return 0;
}

// The caller's record as the files hold it now.
void ReloadUser() {
    FindUserIn(ReadFileOf(".USR"));
}

void Refuse() {
    Votes.ChangeRefused = true;
}

// A booth's answers and record written over what the files hold at this moment: this
// session's votes are added to the tallies there, its added answers put behind the answers
// there, and the booth found by its contents wherever it stands now.
void SaveBoothShared(std::uint8_t n, const AnswerRecord& answers) {
    const bool own = !ChangeOpen();
    if (own) BeginChange();
    gAnswerMoved.fill(0);
    const BoothRecord& mine = Votes.BoothTable[n];
    const std::vector<BoothRecord> booths = DiskBooths();
    const std::string asr = ReadFileOf(".ASR");
    const auto records = static_cast<int>(asr.size() / kAnswerRecordSize);
    int pos = PositionOf(booths, mine);
    BoothRecord disk = pos ? booths[static_cast<std::size_t>(pos - 1)] : mine;
    AnswerRecord merged = answers;
    if (pos == 0 && mine.AnswerSlot != 0) {
        Refuse(); // deleted on another node meanwhile
    } else if (pos == 0) {
        // A new booth goes behind the booths there are now.
        if (booths.size() >= static_cast<std::size_t>(kMaxBooths) || records >= 255) Refuse();
        pos = static_cast<int>(booths.size()) + 1;
        disk.AnswerSlot = static_cast<std::uint8_t>(records + 1);
    } else if (disk.AnswerSlot == 0 || disk.AnswerSlot > records) {
        if (disk.AnswerSlot == 0)
            disk.AnswerSlot = static_cast<std::uint8_t>(records + 1);
        else
            RunError(kDiskReadError);
    } else {
        DecodeAnswers(std::string_view(asr).substr(static_cast<std::size_t>(disk.AnswerSlot - 1) *
                                                       kAnswerRecordSize,
                                                   kAnswerRecordSize),
                      merged);
        const AnswerRecord loaded =
            SameBooth(gLoadedBooth, mine) ? Votes.LoadedAnswers : AnswerRecord{};
        const int known = std::min<int>(loaded.AnswerCount, kMaxAnswers);
        for (int k = 1; k <= known; ++k) {
            const auto i = static_cast<std::size_t>(k);
            int tally = merged.Tally[i] + answers.Tally[i] - loaded.Tally[i];
            merged.Tally[i] = static_cast<std::uint8_t>(std::clamp(tally, 0, 255));
        }
        for (int k = known + 1; k <= std::min<int>(answers.AnswerCount, kMaxAnswers); ++k) {
            if (merged.AnswerCount >= kMaxAnswers) {
                Refuse(); // the booth filled up on another node
                break;
            }
            const auto to = static_cast<std::size_t>(++merged.AnswerCount);
            merged.Answer[to] = answers.Answer[static_cast<std::size_t>(k)];
            merged.Tally[to] = answers.Tally[static_cast<std::size_t>(k)];
            gAnswerMoved[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(to);
        }
        if (merged.AnswerCount > 17) ClearFlagBit(disk.Options, kAnswersOpen);
    }
    if (!Votes.ChangeRefused) {
        SubmitWrite(".ASR", static_cast<std::int64_t>(disk.AnswerSlot - 1) * kAnswerRecordSize,
                    EncodeAnswers(merged));
        SubmitWrite(".IDX", static_cast<std::int64_t>(pos - 1) * kBoothRecordSize,
                    EncodeBooth(disk));
        Votes.BoothTable[n] = disk;
        Votes.CurrentAnswers = merged;
        Votes.LoadedAnswers = merged;
        gLoadedBooth = disk;
        Votes.SavedPosition = static_cast<std::uint8_t>(pos);
    }
    if (own) CommitChange();
}

// The caller's record written over what the files hold now: found again by name (two new
// callers at once get two records), with the fields this session changed since it read it —
// the alias only while no other caller has taken it meanwhile, Voted entries at the
// positions their booths have now.
void SaveUserShared() {
    // The booth of this change is gone: nothing of it is written.
    if (ChangeOpen() && Votes.ChangeRefused) return;
    const bool own = !ChangeOpen();
    if (own) BeginChange();
    const std::string usr = ReadFileOf(".USR");
    const std::size_t records = std::min<std::size_t>(usr.size() / kUserRecordSize, kMaxUsers);
    const std::string_view name = RecordName();
    UserRecord disk{};
    disk.RealName = name;
    std::size_t slot = 0;
    bool aliasTaken = false;
    const UserRecord& working = Votes.CurrentUser;
    const UserRecord& loaded = Votes.LoadedUser;
    const bool aliasChanged = !(working.Alias == loaded.Alias);
    for (std::size_t i = 0; i < records; ++i) {
        UserRecord r;
        DecodeUser(std::string_view(usr).substr(i * kUserRecordSize, kUserRecordSize), r);
        if (r.RealName == name) {
            if (slot == 0) {
                slot = i + 1;
                disk = r;
            }
        } else if (aliasChanged && (r.Alias == working.Alias || r.RealName == working.Alias)) {
            aliasTaken = true;
        }
    }
    if (slot == 0) {
        if (records >= static_cast<std::size_t>(kMaxUsers)) {
            Refuse();
            if (own) CommitChange();
            return;
        }
        slot = records + 1;
    }
    if (aliasChanged) {
        if (aliasTaken) {
            // Another node gave it to its caller meanwhile: nothing of the change is written
            // (the comments' aliases neither).
            Refuse();
            Votes.CurrentUser.Alias = loaded.Alias;
            AbandonChange();
            if (own) CommitChange();
            return;
        } else {
            disk.Alias = working.Alias;
        }
    }
    if (!(working.Language == loaded.Language)) disk.Language = working.Language;
    const std::vector<BoothRecord> booths = DiskBooths();
    for (int i = 1; i <= Votes.BoothCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (working.Voted[at] == loaded.Voted[at]) continue;
        const int pos = PositionOf(booths, Votes.BoothTable[at]);
        if (pos == 0) continue; // its booth is gone
        std::uint8_t value = working.Voted[at];
        const BoothRecord& b = Votes.BoothTable[at];
        if (b.VotesPerCaller < 2 && value <= kMaxAnswers && gAnswerMoved[value] != 0)
            value = gAnswerMoved[value];
        disk.Voted[static_cast<std::size_t>(pos)] = value;
    }
    SubmitWrite(".USR", static_cast<std::int64_t>(slot - 1) * kUserRecordSize, EncodeUser(disk));
    Votes.UserSlot = static_cast<std::uint8_t>(slot);
    if (own) CommitChange();
}

// After every change of this session: the index and the caller's record as the files hold
// them now, so that positions in memory are the files' positions.
void AfterChange() {
    if (!Cfg.MultiNode) return;
    LoadBooths();
    FindUserIn(ReadFileOf(".USR"));
    gAnswerMoved.fill(0);
}

} // namespace

std::string DataFileName(std::string_view extension) {
    std::string name = Cfg.FileBaseName + std::string(extension);
    return platform::ResolvePath(Door.DataPath, name);
}

void LoadBooths() {
    DatabaseReadLock reading;
    Votes.SeenChanges = DatabaseChanges();
    File f;
    OpenOrCreate(f, DataFileName(".IDX"));
    std::string data = ReadAll(f);
    CheckIo(f.Close());
    // A partial record at the end is not a booth; records past the 96th cannot be addressed
    // by the 8-bit positions and Voted entries, so they are left alone on disk.
    std::size_t count = data.size() / kBoothRecordSize;
    if (count > static_cast<std::size_t>(kMaxBooths)) count = kMaxBooths;
    Votes.BoothCount = static_cast<std::uint8_t>(count);
    for (std::size_t n = 1; n <= count; ++n)
        DecodeBooth(std::string_view(data).substr((n - 1) * kBoothRecordSize, kBoothRecordSize),
                    Votes.BoothTable[n]);
}

void EnsureCommentFile() {
    std::string path = DataFileName(".CMT");
    File f;
    int e = f.Open(path, OpenMode::Read);
    if (e == 2) e = f.Open(path, OpenMode::Create);
    CheckIo(e);
    CheckIo(f.Close());
}

void FindUser() {
    DatabaseReadLock reading;
    File f;
    OpenOrCreate(f, DataFileName(".USR"));
    std::string data = ReadAll(f);
    CheckIo(f.Close());
    FindUserIn(data);
}

namespace {

// Sets CurrentUser, LoadedUser and UserSlot from the caller's record in data (".USR").
void FindUserIn(const std::string& data) {
    std::string_view name = RecordName();
    std::size_t records = data.size() / kUserRecordSize;
    std::size_t searched = records < kMaxUsers ? records : kMaxUsers;
    for (std::size_t i = 0; i < searched; ++i) {
        UserRecord r;
        DecodeUser(std::string_view(data).substr(i * kUserRecordSize, kUserRecordSize), r);
        if (r.RealName == name) {
            Votes.CurrentUser = r;
            Votes.LoadedUser = r;
            Votes.UserSlot = static_cast<std::uint8_t>(i + 1);
            return;
        }
    }
    Votes.CurrentUser = UserRecord{};
    Votes.CurrentUser.RealName = name;
    // A new caller takes the slot after the last record, unless no 8-bit slot is left.
    Votes.UserSlot = records < kMaxUsers ? static_cast<std::uint8_t>(records + 1) : 0;
    Votes.LoadedUser = Votes.CurrentUser;
}

} // namespace

void SaveBooth(std::uint8_t n, const AnswerRecord& answers) {
    CheckPosition(n);
    if (Cfg.MultiNode) {
        SaveBoothShared(n, answers);
        return;
    }
    Votes.SavedPosition = n;
    BoothRecord& booth = Votes.BoothTable[n];
    {
        File f;
        OpenOrCreate(f, DataFileName(".ASR"));
        std::int64_t records = SizeOf(f) / static_cast<std::int64_t>(kAnswerRecordSize);
        CheckIo(f.Close());
        if (booth.AnswerSlot == 0) {
            if (records >= 255) RunError(kRangeCheckError);
            booth.AnswerSlot = static_cast<std::uint8_t>(records + 1);
        } else if (booth.AnswerSlot > records + 1) {
            // A slot past the end of the file: writing there would leave a gap of records
            // that no booth owns.
            RunError(kDiskReadError);
        }
    }
    // Both records in one change: a booth never points at an answer record that is not
    // there, and a new answer record never stays without its booth.
    const bool own = !ChangeOpen();
    if (own) BeginChange();
    SubmitWrite(".ASR", static_cast<std::int64_t>(booth.AnswerSlot - 1) * kAnswerRecordSize,
                EncodeAnswers(answers));
    SubmitWrite(".IDX", static_cast<std::int64_t>(n - 1) * kBoothRecordSize, EncodeBooth(booth));
    if (own) CommitChange();
}

void LoadAnswers(std::uint8_t n) {
    CheckPosition(n);
    DatabaseReadLock reading;
    gLoadedBooth = Votes.BoothTable[n];
    std::uint8_t slot = Votes.BoothTable[n].AnswerSlot;
    if (Cfg.MultiNode) {
        // Another node's deletion may have moved this booth's answer record since the index
        // was read: its slot as the index holds it now (none when the booth is gone; a vote
        // in it is then refused).
        const std::vector<BoothRecord> booths = DiskBooths();
        const int pos = PositionOf(booths, Votes.BoothTable[n]);
        slot = pos ? booths[static_cast<std::size_t>(pos - 1)].AnswerSlot : 0;
        if (pos) Votes.BoothTable[n].AnswerSlot = slot;
    }
    File f;
    OpenOrCreate(f, DataFileName(".ASR"));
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

void SaveUser() {
    if (Cfg.MultiNode) {
        SaveUserShared();
        return;
    }
    // No slot left (".USR" full): start-up ends such a session before anything is saved.
    if (Votes.UserSlot == 0) return;
    SubmitWrite(".USR", static_cast<std::int64_t>(Votes.UserSlot - 1) * kUserRecordSize,
                EncodeUser(Votes.CurrentUser));
}

bool IsNameFree(std::string_view name) {
    DatabaseReadLock reading;
    File f;
    CheckIo(f.Open(DataFileName(".USR"), OpenMode::Read));
    std::string data = ReadAll(f);
    CheckIo(f.Close());
    if (name.empty()) return false;
    std::string_view own = RecordName();
    std::size_t records = data.size() / kUserRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
        UserRecord r;
        DecodeUser(std::string_view(data).substr(i * kUserRecordSize, kUserRecordSize), r);
        if ((r.Alias == name || r.RealName == name) && !(r.RealName == own)) return false;
    }
    return true;
}

void DeleteBooth(std::uint8_t n) {
    if (n < 1 || n > Votes.BoothCount) RunError(kRangeCheckError);
    if (Cfg.MultiNode) {
        // The booth as this session knows it, found again in the files as they are now.
        const BoothRecord known = Votes.BoothTable[n];
        HoldDatabase();
        LoadBooths();
        ReloadUser();
        n = 0;
        for (int i = 1; i <= Votes.BoothCount && n == 0; ++i)
            if (SameBooth(Votes.BoothTable[i], known)) n = static_cast<std::uint8_t>(i);
        if (n != 0) DeleteBoothAt(n);
        Votes.ChangeRefused = n == 0;
        ReleaseDatabase();
        return;
    }
    DeleteBoothAt(n);
}

namespace {

void DeleteBoothAt(std::uint8_t n) {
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
    std::string answers = readExisting(".ASR");
    std::string users = readExisting(".USR");
    std::string comments = readExisting(".CMT");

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

    const bool own = !ChangeOpen();
    if (own) BeginChange();
    AddToChange({JournalOp::Replace, ".ASR", 0, std::move(answers)});
    AddToChange({JournalOp::Replace, ".IDX", 0, std::move(index)});
    AddToChange({JournalOp::Replace, ".USR", 0, std::move(users)});
    AddToChange({JournalOp::Replace, ".CMT", 0, std::move(comments)});
    if (own) CommitChange();
}

} // namespace

bool SameBooth(const BoothRecord& a, const BoothRecord& b) {
    return a.Created == b.Created && a.Title == b.Title && a.Creator == b.Creator &&
           a.Question1 == b.Question1;
}

void RefreshFromDisk() {
    if (!Cfg.MultiNode) return;
    DatabaseReadLock reading;
    if (DatabaseChanges() == Votes.SeenChanges) return;
    LoadBooths();
    ReloadUser();
}

bool AppendComment(std::uint8_t n, CommentRecord c, platform::File& open) {
    if (!Cfg.MultiNode) {
        c.BoothNo = n;
        CheckIo(open.Seek(open.Size()));
        const std::string bytes = EncodeComment(c);
        CheckIo(open.Write(bytes.data(), bytes.size()));
        return true;
    }
    // The booth found again as the index holds it now, and the comment file as its name
    // holds it now (a deletion on another node replaces it).
    HoldDatabase();
    const int pos = PositionOf(DiskBooths(), Votes.BoothTable[n]);
    if (pos != 0) {
        c.BoothNo = static_cast<std::uint8_t>(pos);
        const std::string bytes = EncodeComment(c);
        CheckIo(platform::AppendToFile(DataFileName(".CMT"), bytes));
    }
    ReleaseDatabase();
    return pos != 0;
}

std::uint8_t CountUnvotedBooths() {
    int count = 0;
    for (int n = 1; n <= Votes.BoothCount; ++n)
        if (Votes.CurrentUser.Voted[static_cast<std::size_t>(n)] == 0) ++count;
    return static_cast<std::uint8_t>(count);
}

} // namespace zv
