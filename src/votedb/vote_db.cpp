#include "votedb/vote_db.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/language.h"
#include "door/run_error.h"
#include "platform/files.h"
#include "platform/state.h"
#include "votedb/journal.h"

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

} // namespace

std::string DataFileName(std::string_view extension) {
    std::string name = Cfg.FileBaseName + std::string(extension);
    return platform::ResolvePath(Door.DataPath, name);
}

void LoadBooths() {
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
    File f;
    OpenOrCreate(f, DataFileName(".USR"));
    std::string data = ReadAll(f);
    CheckIo(f.Close());
    std::string_view name = RecordName();
    std::size_t records = data.size() / kUserRecordSize;
    std::size_t searched = records < kMaxUsers ? records : kMaxUsers;
    for (std::size_t i = 0; i < searched; ++i) {
        UserRecord r;
        DecodeUser(std::string_view(data).substr(i * kUserRecordSize, kUserRecordSize), r);
        if (r.RealName == name) {
            Votes.CurrentUser = r;
            Votes.UserSlot = static_cast<std::uint8_t>(i + 1);
            return;
        }
    }
    Votes.CurrentUser = UserRecord{};
    Votes.CurrentUser.RealName = name;
    // A new caller takes the slot after the last record, unless no 8-bit slot is left.
    Votes.UserSlot = records < kMaxUsers ? static_cast<std::uint8_t>(records + 1) : 0;
}

void SaveBooth(std::uint8_t n, const AnswerRecord& answers) {
    CheckPosition(n);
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
    File f;
    OpenOrCreate(f, DataFileName(".ASR"));
    std::uint8_t slot = Votes.BoothTable[n].AnswerSlot;
    if (slot == 0) {
        // No answer record assigned yet.
        Votes.CurrentAnswers = AnswerRecord{};
        CheckIo(f.Close());
        return;
    }
    std::string bytes(kAnswerRecordSize, '\0');
    CheckIo(f.Seek(static_cast<std::int64_t>(slot - 1) * kAnswerRecordSize));
    // A slot past the end of the file is a short read: run-time error 100.
    CheckIo(f.Read(bytes.data(), bytes.size()));
    CheckIo(f.Close());
    DecodeAnswers(bytes, Votes.CurrentAnswers);
}

void SaveUser() {
    // No slot left (".USR" full): start-up ends such a session before anything is saved.
    if (Votes.UserSlot == 0) return;
    SubmitWrite(".USR", static_cast<std::int64_t>(Votes.UserSlot - 1) * kUserRecordSize,
                EncodeUser(Votes.CurrentUser));
}

bool IsNameFree(std::string_view name) {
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

std::uint8_t CountUnvotedBooths() {
    int count = 0;
    for (int n = 1; n <= Votes.BoothCount; ++n)
        if (Votes.CurrentUser.Voted[static_cast<std::size_t>(n)] == 0) ++count;
    return static_cast<std::uint8_t>(count);
}

} // namespace zv
