#include "votedb/db_repair.h"

#include "config/file_names.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "votedb/journal.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace zv {

namespace {

// The widest comment line the comment editor writes.
constexpr std::size_t kCommentLineMax = 73;
constexpr int kMaxLines = 5;

std::string Num(long long v) {
    return std::to_string(v);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The stored length byte of each string field that is over its capacity, as the decoders cut
// it: one line per field.
struct FieldAt {
    const char* Name;
    std::size_t Offset;
    unsigned Capacity;
};

void NoteCutStrings(std::vector<std::string>& out, std::string_view record,
                    const std::string& where, std::initializer_list<FieldAt> fields) {
    for (const FieldAt& f : fields) {
        unsigned len = static_cast<unsigned char>(record[f.Offset]);
        if (len > f.Capacity)
            out.push_back(where + ": " + f.Name + " length " + Num(len) + " cut to " +
                          Num(f.Capacity));
    }
}

// The whole records of a file; the bytes after the last whole record and records past `limit`
// are noted as dropped.
std::size_t WholeRecords(const std::optional<std::string>& file, std::size_t size,
                         std::size_t limit, const char* ext, const char* what,
                         std::vector<std::string>& out) {
    if (!file) return 0;
    std::size_t count = file->size() / size;
    if (std::size_t rest = file->size() % size)
        out.push_back(std::string(ext) + ": the last " + Num(static_cast<long long>(rest)) +
                      " bytes are not a whole " + Num(static_cast<long long>(size)) +
                      "-byte record; dropped");
    if (count > limit) {
        out.push_back(std::string(ext) + ": records " + Num(static_cast<long long>(limit + 1)) +
                      " to " + Num(static_cast<long long>(count)) + " dropped (only " +
                      Num(static_cast<long long>(limit)) + " " + what + " can be reached)");
        count = limit;
    }
    return count;
}

// The header fields of a comment entry at `at` are in range and its text lies inside the
// file: the entry can be walked over. *length receives header plus text.
bool HeaderSound(std::string_view data, std::size_t at, std::size_t* length) {
    CommentRecord c;
    if (at >= data.size() || !DecodeCommentHeader(data.substr(at), c)) return false;
    auto stored = [&](std::size_t off) { return static_cast<unsigned char>(data[at + off]); };
    if (c.BoothNo < 1 || c.BoothNo > kMaxBooths) return false;
    if (stored(1) > 30 || stored(32) > 30) return false;
    if (c.LineCount < 1 || c.LineCount > kMaxLines) return false;
    if (c.TextLength > kMaxCommentText) return false;
    if ((c.CommentFlags & ~(1u << kCommentDeleted)) != 0) return false;
    if (data.size() - at - kCommentHeaderSize < c.TextLength) return false;
    *length = kCommentHeaderSize + c.TextLength;
    return true;
}

// Past a damaged entry a sound header is looked for byte by byte; text must not pass for one,
// so the entry found must also look like what the comment editor writes: an author, and a text
// of one to five lines of at most 73 characters.
bool EntryLooksWritten(std::string_view data, std::size_t at, std::size_t* length) {
    if (!HeaderSound(data, at, length)) return false;
    CommentRecord c;
    DecodeCommentHeader(data.substr(at), c);
    if (c.AuthorName.empty() || c.TextLength == 0) return false;
    std::string_view text = data.substr(at + kCommentHeaderSize, c.TextLength);
    std::size_t lines = 1, width = 0;
    for (char ch : text) {
        if (ch == '\r') {
            ++lines;
            width = 0;
        } else if (++width > kCommentLineMax) {
            return false;
        }
    }
    return lines <= kMaxLines;
}

} // namespace

SalvageResult SalvageDatabase(const DatabaseFiles& files) {
    SalvageResult r;
    std::vector<std::string>& out = r.Dropped;

    // Booths: whole records, at most 96.
    const std::size_t booths =
        WholeRecords(files.Idx, kBoothRecordSize, kMaxBooths, kBoothIndexExt, "booths", out);
    std::vector<std::string> asrNotes;
    const std::size_t answerRecords =
        WholeRecords(files.Asr, kAnswerRecordSize, 255, kAnswersExt, "answer records", asrNotes);

    // Each booth keeps its answer slot when the record is there and no earlier booth has it.
    std::vector<BoothRecord> kept;
    std::vector<std::uint8_t> newPosition(booths + 1, 0); // old position -> new, 0 = dropped
    std::map<int, std::size_t> owner;                     // slot -> old position
    for (std::size_t i = 1; i <= booths; ++i) {
        std::string_view raw = std::string_view(*files.Idx).substr((i - 1) * kBoothRecordSize);
        BoothRecord b;
        DecodeBooth(raw, b);
        const std::string where =
            "booth " + Num(static_cast<long long>(i)) + " " + Quoted(b.Title.View());
        if (b.AnswerSlot == 0 || b.AnswerSlot > answerRecords) {
            out.push_back(where + ": its answer slot " + Num(b.AnswerSlot) +
                          " does not exist; booth dropped");
            continue;
        }
        if (auto it = owner.find(b.AnswerSlot); it != owner.end()) {
            out.push_back(where + ": its answer slot " + Num(b.AnswerSlot) + " is also booth " +
                          Num(static_cast<long long>(it->second)) + "'s; booth dropped");
            continue;
        }
        NoteCutStrings(
            out, raw, where,
            {{"Title", 0, 20}, {"Question1", 21, 48}, {"Question2", 70, 48}, {"Creator", 119, 30}});
        owner[b.AnswerSlot] = i;
        kept.push_back(b);
        newPosition[i] = static_cast<std::uint8_t>(kept.size());
    }
    out.insert(out.end(), asrNotes.begin(), asrNotes.end());

    // Answers: the records of the kept booths, closed up in slot order.
    std::string asr;
    std::map<int, std::uint8_t> newSlot;
    for (std::size_t s = 1; s <= answerRecords; ++s) {
        std::string_view raw = std::string_view(*files.Asr).substr((s - 1) * kAnswerRecordSize);
        const std::string where = ".ASR record " + Num(static_cast<long long>(s));
        if (!owner.count(static_cast<int>(s))) {
            out.push_back(where + ": no booth owns it; dropped");
            continue;
        }
        AnswerRecord a;
        DecodeAnswers(raw, a);
        if (static_cast<unsigned char>(raw[0]) > kMaxAnswers)
            out.push_back(where + ": answer count " + Num(static_cast<unsigned char>(raw[0])) +
                          " cut to 18");
        for (int k = 1; k <= kMaxAnswers; ++k) {
            std::string name = "answer " + Num(k);
            NoteCutStrings(out, raw, where,
                           {{name.c_str(), 19 + 31 * static_cast<std::size_t>(k - 1), 30}});
        }
        asr += EncodeAnswers(a);
        newSlot[static_cast<int>(s)] = static_cast<std::uint8_t>(asr.size() / kAnswerRecordSize);
    }
    std::string idx;
    for (BoothRecord& b : kept) {
        b.AnswerSlot = newSlot[b.AnswerSlot];
        idx += EncodeBooth(b);
    }

    // Callers: the first record of each name, Voted entries following their booths.
    std::string usr;
    const std::size_t users =
        WholeRecords(files.Usr, kUserRecordSize, kMaxUsers, kUsersExt, "callers", out);
    std::set<std::string> names;
    for (std::size_t i = 1; i <= users; ++i) {
        std::string_view raw = std::string_view(*files.Usr).substr((i - 1) * kUserRecordSize);
        UserRecord u;
        DecodeUser(raw, u);
        const std::string where =
            "caller " + Num(static_cast<long long>(i)) + " " + Quoted(u.RealName.View());
        if (!names.insert(u.RealName.Str()).second) {
            out.push_back(where + ": an earlier record has the same name; dropped");
            continue;
        }
        NoteCutStrings(out, raw, where,
                       {{"RealName", 0, 30}, {"Alias", 31, 30}, {"Language", 162, 8}});
        UserRecord v = u;
        std::string cleared;
        for (std::size_t n = 1; n <= static_cast<std::size_t>(kVotedEntries); ++n) {
            const std::uint8_t to = n <= booths ? newPosition[n] : 0;
            if (to == 0 && u.Voted[n] != 0) cleared += (cleared.empty() ? "" : ", ") + Num(n);
            v.Voted[n] = 0;
        }
        for (std::size_t n = 1; n <= booths; ++n)
            if (newPosition[n] != 0) v.Voted[newPosition[n]] = u.Voted[n];
        if (!cleared.empty())
            out.push_back(where + ": Voted entries of booths not kept cleared (" + cleared + ")");
        usr += EncodeUser(v);
    }

    // Comments: sound entries of kept booths; after a damaged entry, the next sound header.
    std::string cmt;
    if (files.Cmt) {
        std::string_view data = *files.Cmt;
        std::size_t at = 0;
        int entry = 0;
        while (at < data.size()) {
            std::size_t length = 0;
            if (!HeaderSound(data, at, &length)) {
                std::size_t next = at + 1;
                while (next < data.size() && !EntryLooksWritten(data, next, &length))
                    ++next;
                out.push_back("comments: " + Num(static_cast<long long>(next - at)) +
                              " damaged bytes at offset " + Num(static_cast<long long>(at)) +
                              " dropped");
                at = next;
                continue;
            }
            ++entry;
            CommentRecord c;
            DecodeCommentHeader(data.substr(at), c);
            const std::uint8_t to = c.BoothNo <= booths ? newPosition[c.BoothNo] : 0;
            if (to == 0) {
                out.push_back(
                    "comment " + Num(entry) + " (offset " + Num(static_cast<long long>(at)) +
                    ") by " + Quoted(c.AuthorName.View()) + ": booth " + Num(c.BoothNo) +
                    (c.BoothNo <= booths ? " was dropped" : " does not exist") + "; dropped");
            } else {
                std::string bytes(data.substr(at, length));
                bytes[0] = static_cast<char>(to);
                cmt += bytes;
            }
            at += length;
        }
    }

    auto result = [](const std::optional<std::string>& before, std::string after) {
        return before || !after.empty() ? std::optional<std::string>(std::move(after))
                                        : std::nullopt;
    };
    r.Files.Idx = result(files.Idx, std::move(idx));
    r.Files.Asr = result(files.Asr, std::move(asr));
    r.Files.Usr = result(files.Usr, std::move(usr));
    r.Files.Cmt = result(files.Cmt, std::move(cmt));
    return r;
}

namespace {

std::string Two(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// A new directory beside the database, named after the base name and the time.
std::string MakeBackupDirectory(const std::string& dir, std::string_view baseName) {
    const platform::DateTime t = platform::Now();
    const std::string stem = dir + std::string(baseName) + "-backup-" + std::to_string(t.Year) +
                             Two(t.Month) + Two(t.Day) + "-" + Two(t.Hour) + Two(t.Minute) +
                             Two(t.Second);
    for (int n = 1; n < 100; ++n) {
        std::string path = stem + (n == 1 ? "" : "-" + std::to_string(n));
        int e = platform::MakeDirectory(path);
        if (e == 0) return path + "/";
        if (e != platform::kFileExists) break;
    }
    return {};
}

// A file of the repair: its contents before and after.
struct Part {
    const char* Ext;
    const std::optional<std::string>& Old;
    const std::optional<std::string>& New;
};

std::string FailureText(int error, const platform::FileFailure& failed) {
    std::string text = "DOS error " + Num(error);
    if (!failed.Path.empty()) text += " on " + failed.Path;
    return text;
}

// Takes a failed commit back: its temporaries go (they also hold the space a full disk
// needs), each file it changed gets its original bytes again in place, and only then does
// the journal go. Until then a crash leaves a journal that no longer fits the files, which
// the door refuses with a message instead of finishing it over them.
bool RollBack(const std::string& dir, const std::string& base, const Part (&parts)[4]) {
    bool whole = true;
    for (const Part& p : parts) {
        const std::string path = platform::LinkTarget(platform::ResolvePath(dir, base + p.Ext));
        const std::string temp = platform::TemporaryNameFor(path);
        if (platform::IsRegularFile(temp) && platform::RemoveFile(temp) != 0) whole = false;
    }
    for (const Part& p : parts) {
        if (p.Old == p.New) continue;
        const std::string path = platform::LinkTarget(platform::ResolvePath(dir, base + p.Ext));
        if (platform::ReadWholeFile(path) == p.Old) continue;
        if (!p.Old) {
            whole = platform::RemoveFile(path) == 0 && whole;
            continue;
        }
        platform::File f;
        int e = f.Open(path, platform::OpenMode::ReadWrite);
        if (e == platform::kFileNotFound) e = f.Open(path, platform::OpenMode::Create);
        if (!e) e = f.Write(p.Old->data(), p.Old->size());
        if (!e) e = f.Truncate(static_cast<std::int64_t>(p.Old->size()));
        if (!e) e = f.Sync();
        if (!e) e = f.Close();
        if (e) whole = false;
    }
    if (!whole) return false;
    const std::string journal = platform::ResolvePath(dir, base + kJournalExt);
    if (platform::IsRegularFile(journal) && platform::RemoveFile(journal) != 0) return false;
    return platform::SyncDirectory(dir) == 0;
}

} // namespace

RepairOutcome RepairDatabase(std::string_view dirIn, std::string_view baseName) {
    RepairOutcome o;
    std::string dir(dirIn);
    if (!dir.empty() && dir.back() != '/') dir += '/';

    {
        const DatabaseFiles look = ReadDatabaseFiles(dir, baseName);
        if (!look.Idx && !look.Asr && !look.Usr && !look.Cmt && look.Unreadable.empty()) {
            o.Status = RepairStatus::NoDatabase;
            return o;
        }
    }
    // The door is taken as a session takes it, so that none starts while the files change.
    DoorHold door;
    switch (door.Take(dir, std::string(baseName))) {
    case DoorHold::Result::Held:
        break;
    case DoorHold::Result::InUse:
        o.Status = RepairStatus::InUse;
        o.Lines.push_back(door.Why());
        return o;
    case DoorHold::Result::Failed:
        o.Status = RepairStatus::Unreadable;
        o.Lines.push_back(door.Why());
        return o;
    }

    // A change a killed session left half done is finished (or dropped) first.
    int journalError = 0;
    std::string why;
    const Recovery recovery = RecoverJournal(dir, std::string(baseName), &journalError, &why);
    if (journalError != 0) {
        o.Status = RepairStatus::Unreadable;
        o.Lines.push_back(!why.empty() ? why
                                       : "the unfinished change in " + std::string(baseName) +
                                             ".JNL could not be completed (DOS error " +
                                             Num(journalError) + ")");
        return o;
    }
    const std::string recovered =
        recovery == Recovery::Nothing
            ? std::string()
            : "an unfinished change was " +
                  std::string(recovery == Recovery::Finished ? "completed" : "dropped") +
                  " from its journal first";

    const DatabaseFiles before = ReadDatabaseFiles(dir, baseName);
    if (!before.Unreadable.empty()) {
        o.Status = RepairStatus::Unreadable;
        o.Lines = before.Unreadable;
        return o;
    }
    if (!before.Idx && !before.Asr && !before.Usr && !before.Cmt) {
        o.Status = RepairStatus::NoDatabase;
        return o;
    }
    SalvageResult salvage = SalvageDatabase(before);
    std::vector<std::string> left = CheckDatabase(salvage.Files);
    if (!left.empty()) {
        // Never written: a salvage that is not consistent would only add damage.
        o.Status = RepairStatus::WriteFailed;
        o.Lines.push_back("the repaired database would still not be consistent:");
        o.Lines.insert(o.Lines.end(), left.begin(), left.end());
        return o;
    }

    const Part parts[] = {{kBoothIndexExt, before.Idx, salvage.Files.Idx},
                          {kAnswersExt, before.Asr, salvage.Files.Asr},
                          {kUsersExt, before.Usr, salvage.Files.Usr},
                          {kCommentsExt, before.Cmt, salvage.Files.Cmt}};
    bool changes = false;
    for (const Part& p : parts)
        changes = changes || p.Old != p.New;
    if (!changes) {
        o.Status = RepairStatus::NothingToRepair;
        if (!recovered.empty()) o.Lines.push_back(recovered);
        return o;
    }

    // Copies first, each read back: a file that cannot be backed up is never changed.
    o.BackupDir = MakeBackupDirectory(dir, baseName);
    if (o.BackupDir.empty()) {
        o.Status = RepairStatus::BackupFailed;
        o.Lines.push_back("no backup directory could be made in " + (dir.empty() ? "./" : dir));
        return o;
    }
    for (const Part& p : parts) {
        if (!p.Old) continue;
        const std::string name = std::string(baseName) + p.Ext;
        const std::string copy = o.BackupDir + name;
        int e = platform::ReplaceFileAtomically(copy, *p.Old);
        if (e == 0 && platform::ReadWholeFile(copy) != p.Old) e = platform::kDiskReadError;
        if (e != 0) {
            o.Status = RepairStatus::BackupFailed;
            o.Lines.push_back(copy + " could not be written (DOS error " + Num(e) + ")");
            return o;
        }
    }

    o.Lines = std::move(salvage.Dropped);
    if (!recovered.empty()) o.Lines.insert(o.Lines.begin(), recovered);
    // Through the journal, as the door's own changes go: a crash in the middle leaves the
    // four files as they were or repaired, never a mix (the next start finishes the change).
    std::vector<JournalOp> ops;
    for (const Part& p : parts)
        if (p.Old != p.New) ops.push_back({JournalOp::Replace, p.Ext, 0, *p.New});
    if (int e = CommitOps(dir, std::string(baseName), ops)) {
        const platform::FileFailure failed = platform::LastFileFailure();
        o.Status = RepairStatus::WriteFailed;
        o.Lines.push_back("the repaired files could not be written (" + FailureText(e, failed) +
                          ")");
        // The change is taken back before anything is advised: the files are the originals
        // again, and no journal or temporary is left for the door to finish.
        if (RollBack(dir, std::string(baseName), parts)) {
            o.Lines.push_back("nothing was changed: the database is as it was before the repair "
                              "(the originals are also in " +
                              o.BackupDir + ")");
        } else {
            o.Lines.push_back(
                "the repair could not be taken back (" +
                FailureText(platform::LastFileFailure().Error, platform::LastFileFailure()) +
                "); to put the originals back: remove " + dir + std::string(baseName) +
                ".JNL and every " + dir + std::string(baseName) +
                ".*.NEW, then copy the files in " + o.BackupDir + " back into " +
                (dir.empty() ? "./" : dir));
        }
        return o;
    }
    o.Status = RepairStatus::Repaired;
    return o;
}

std::string DescribeRepair(const RepairOutcome& o, std::string_view baseName) {
    std::string out;
    auto lines = [&](std::string_view indent) {
        for (const std::string& l : o.Lines)
            out += std::string(indent) + l + "\n";
    };
    switch (o.Status) {
    case RepairStatus::Repaired:
        out += "Originals copied to " + o.BackupDir + "\nDropped or mended:\n";
        lines("  ");
        out += "Check: consistent\n";
        break;
    case RepairStatus::NothingToRepair:
        lines("");
        out += "Check: consistent; nothing to repair\n";
        break;
    case RepairStatus::NoDatabase:
        out += "no " + std::string(baseName) + ".IDX, .ASR, .USR or .CMT there\n";
        break;
    case RepairStatus::InUse:
        out += "not repaired: ";
        lines("");
        out += "Run the repair when no caller is in the door.\n";
        break;
    case RepairStatus::Unreadable:
        out += "not repaired, nothing changed:\n";
        lines("  ");
        break;
    case RepairStatus::BackupFailed:
        out += "not repaired, nothing changed: the originals could not be backed up:\n";
        lines("  ");
        break;
    case RepairStatus::WriteFailed:
        out += "repair failed:\n";
        lines("  ");
        break;
    }
    return out;
}

int RepairExitCode(RepairStatus status) {
    switch (status) {
    case RepairStatus::Repaired:
    case RepairStatus::NothingToRepair:
        return 0;
    case RepairStatus::NoDatabase:
        return 2;
    case RepairStatus::InUse:
        return 3;
    case RepairStatus::Unreadable:
    case RepairStatus::BackupFailed:
        return 4;
    case RepairStatus::WriteFailed:
        return 5;
    }
    return 5;
}

} // namespace zv
