/*
 * Loads the vote database files into memory, prints them as a listing for the sysop, and lists
 * every inconsistency found in them. ReadDatabaseFiles reads each file whole into a DatabaseFiles,
 * leaving a missing file absent and adding a line to Unreadable for one that fails.
 * DescribeDatabase and CheckDatabase then walk the same data in the same order: booth records
 * decoded by DatabaseBooths, their answer slots, caller records, and the comment stream.
 * CheckDatabase starts its findings from the Unreadable lines, so read failures are reported
 * alongside structural damage.
 */
#include "votedb/db_report.h"

#include "config/file_names.h"
#include "door/text_routines.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <map>
#include <set>

namespace zv {

namespace {

std::string Num(long long v) {
    return std::to_string(v);
}

// The length byte of a string field as stored, before decoding mends it.
unsigned StoredLength(std::string_view record, std::size_t at) {
    // The cast through unsigned char keeps length bytes from 128 to 255 from turning negative
    // where char is signed, so an oversized length is still caught.
    return static_cast<unsigned char>(record[at]);
}

// Offset is the position of the field's length byte within its record; Capacity is the most
// characters the field can hold.
struct FieldAt {
    const char* Name;
    std::size_t Offset;
    unsigned Capacity;
};

// Reads the raw length bytes rather than decoded strings, so a length the decoder would cut short
// is still reported, one line per field. Each offset must lie inside the record.
void CheckStrings(std::vector<std::string>& out, std::string_view record, const std::string& where,
                  std::initializer_list<FieldAt> fields) {
    for (const FieldAt& f : fields) {
        unsigned len = StoredLength(record, f.Offset);
        if (len > f.Capacity)
            out.push_back(where + ": " + f.Name + " length " + Num(len) + " is over its " +
                          Num(f.Capacity) + " characters");
    }
}

// Counts complete records only; trailing partial bytes are ignored and an absent file counts as
// zero. For example, 250 bytes of 100-byte records gives 2.
std::size_t Whole(const std::optional<std::string>& file, std::size_t size) {
    return file ? file->size() / size : 0;
}

// Joins the set option names as " [anonymous, must vote]", or gives an empty string when none is
// set.
std::string Flags(const BoothRecord& b) {
    std::string s;
    auto add = [&](const char* t) { s += s.empty() ? t : std::string(", ") + t; };
    if (TestFlagBit(b.Options, kAnonymousCreator)) add("anonymous");
    if (TestFlagBit(b.Options, kAnswersOpen)) add("answers open");
    if (TestFlagBit(b.Options, kMustVote)) add("must vote");
    return s.empty() ? "" : " [" + s + "]";
}

} // namespace

std::vector<BoothRecord> DatabaseBooths(const DatabaseFiles& files) {
    std::vector<BoothRecord> out;
    // An absent .IDX gives a count of zero, so *files.Idx is never dereferenced. Records past the
    // cap are not decoded at all.
    std::size_t count = Whole(files.Idx, kBoothRecordSize);
    if (count > static_cast<std::size_t>(kMaxBooths)) count = kMaxBooths;
    for (std::size_t i = 0; i < count; ++i) {
        BoothRecord b;
        DecodeBooth(std::string_view(*files.Idx).substr(i * kBoothRecordSize), b);
        out.push_back(b);
    }
    return out;
}

DatabaseFiles ReadDatabaseFiles(std::string_view dir, std::string_view baseName,
                                bool withComments) {
    DatabaseFiles files;
    // Both a missing file and a failed one come back as nullopt; only the failure adds a line to
    // Unreadable, which is how callers tell them apart.
    auto read = [&](const char* ext) -> std::optional<std::string> {
        const std::string path = platform::ResolvePath(dir, std::string(baseName) + ext);
        platform::File f;
        int e = f.Open(path, platform::OpenMode::Read);
        if (e == platform::kFileNotFound) return std::nullopt;
        std::string data;
        if (e == 0) {
            char buf[65536];
            std::size_t got = 0;
            // Reads in 64 KiB chunks until an error or a zero-byte read, which marks the end of
            // the file.
            while ((e = f.ReadSome(buf, sizeof buf, &got)) == 0 && got > 0)
                data.append(buf, got);
        }
        // An error from the open or from any read discards the partial data. The platform's
        // refusal text is used when there is one; otherwise a generic line with the DOS error
        // number.
        if (e != 0) {
            const std::string& why = platform::LastOpenRefusal();
            files.Unreadable.push_back(
                why.empty() ? path + " cannot be read (DOS error " + Num(e) + ")" : why);
            return std::nullopt;
        }
        return data;
    };
    files.Idx = read(kBoothIndexExt);
    files.Asr = read(kAnswersExt);
    files.Usr = read(kUsersExt);
    // When comments are not asked for, Cmt stays absent and every comment section sees no
    // comments.
    if (withComments) files.Cmt = read(kCommentsExt);
    return files;
}

std::string DescribeDatabase(const DatabaseFiles& files) {
    std::string out;
    std::vector<BoothRecord> booths = DatabaseBooths(files);
    std::size_t answerRecords = Whole(files.Asr, kAnswerRecordSize);

    out += "Booths: " + Num(static_cast<long long>(booths.size())) + "\n";
    for (std::size_t i = 0; i < booths.size(); ++i) {
        const BoothRecord& b = booths[i];
        out += "  " + Num(static_cast<long long>(i + 1)) + ". " + b.Title.Str() + "  (by " +
               b.Creator.Str() + ", created " + FormatDayNumber(b.Created) + ", " +
               (b.VotesPerCaller >= 2 ? Num(b.VotesPerCaller) + " votes per caller"
                                      : std::string("one vote per caller")) +
               Flags(b) + ")\n";
        out += "     " + b.Question1.Str() + "\n";
        if (!b.Question2.empty()) out += "     " + b.Question2.Str() + "\n";
        // Slots are 1-based. Slot 0, or a slot past the last whole answer record (for example slot
        // 4 with 3 records), has nothing to decode, so the booth gets a note and no tally.
        if (b.AnswerSlot == 0 || b.AnswerSlot > answerRecords) {
            out += "     (no answer record: slot " + Num(b.AnswerSlot) + ")\n";
            continue;
        }
        AnswerRecord a;
        DecodeAnswers(std::string_view(*files.Asr).substr((b.AnswerSlot - 1) * kAnswerRecordSize),
                      a);
        int total = 0;
        for (int k = 1; k <= a.AnswerCount; ++k)
            total += a.Tally[static_cast<std::size_t>(k)];
        out += "     answers (slot " + Num(b.AnswerSlot) + "), " + Num(total) +
               (total == 1 ? " vote:\n" : " votes:\n");
        for (int k = 1; k <= a.AnswerCount; ++k) {
            std::string text = a.Answer[static_cast<std::size_t>(k)].Str();
            // Pads short answers with spaces and cuts longer ones to 30 characters, so the tallies
            // line up in one column.
            text.resize(30, ' ');
            // A leading space before one-digit numbers keeps " 9." aligned with "10.".
            out += "     " + std::string(k < 10 ? " " : "") + Num(k) + ". " + text + " " +
                   Num(a.Tally[static_cast<std::size_t>(k)]) + "\n";
        }
    }

    std::size_t users = Whole(files.Usr, kUserRecordSize);
    out += "Callers: " + Num(static_cast<long long>(users)) + "\n";
    for (std::size_t i = 0; i < users; ++i) {
        UserRecord u;
        DecodeUser(std::string_view(*files.Usr).substr(i * kUserRecordSize), u);
        out += "  " + Num(static_cast<long long>(i + 1)) + ". " + u.RealName.Str();
        if (!u.Alias.empty()) out += "  alias " + u.Alias.Str();
        if (!u.Language.empty()) out += "  language " + u.Language.Str();
        out += "\n     voted:";
        bool any = false;
        // Voted entries are 1-based, and only the nonzero ones are listed, as booth=value.
        for (int n = 1; n <= kVotedEntries; ++n) {
            if (u.Voted[static_cast<std::size_t>(n)] == 0) continue;
            out += " " + Num(n) + "=" + Num(u.Voted[static_cast<std::size_t>(n)]);
            any = true;
        }
        out += any ? "\n" : " none\n";
    }

    std::string comments;
    int count = 0;
    if (files.Cmt) {
        std::string_view data = *files.Cmt;
        std::size_t at = 0;
        CommentRecord c;
        // The listing stops at the first header that cannot be decoded or whose text runs past the
        // end, so the count covers only the comments shown. Because at < size, the subtraction
        // cannot wrap.
        while (at < data.size() && DecodeCommentHeader(data.substr(at), c) &&
               data.size() - at >= kCommentHeaderSize + c.TextLength) {
            std::string text(data.substr(at + kCommentHeaderSize, c.TextLength));
            for (char& ch : text)
                if (ch == '\r') ch = '|';
            comments += "  booth " + Num(c.BoothNo) + ", " + FormatDayNumber(c.Written) + ", " +
                        c.AuthorName.Str();
            // The alias is shown only when it differs from the author name.
            if (!(c.AuthorAlias == c.AuthorName)) comments += " (" + c.AuthorAlias.Str() + ")";
            if (TestFlagBit(c.CommentFlags, kCommentDeleted)) comments += " [deleted]";
            comments += ": " + text + "\n";
            ++count;
            at += kCommentHeaderSize + c.TextLength;
        }
    }
    out += "Comments: " + Num(count) + "\n" + comments;
    return out;
}

std::vector<std::string> CheckDatabase(const DatabaseFiles& files) {
    std::vector<std::string> out = files.Unreadable;
    // Skips an absent file. For example, 250 bytes of 100-byte records reports 50 bytes left over.
    auto checkSize = [&](const std::optional<std::string>& f, const char* ext, std::size_t size) {
        if (f && f->size() % size != 0)
            out.push_back(std::string(ext) + ": length " + Num(static_cast<long long>(f->size())) +
                          " is not a whole number of " + Num(static_cast<long long>(size)) +
                          "-byte records (" + Num(static_cast<long long>(f->size() % size)) +
                          " bytes left over)");
    };
    checkSize(files.Idx, kBoothIndexExt, kBoothRecordSize);
    checkSize(files.Asr, kAnswersExt, kAnswerRecordSize);
    checkSize(files.Usr, kUsersExt, kUserRecordSize);

    std::size_t idxRecords = Whole(files.Idx, kBoothRecordSize);
    if (idxRecords > static_cast<std::size_t>(kMaxBooths))
        out.push_back(".IDX: " + Num(static_cast<long long>(idxRecords)) +
                      " records; only the first 96 are booths");
    std::vector<BoothRecord> booths = DatabaseBooths(files);
    std::size_t answerRecords = Whole(files.Asr, kAnswerRecordSize);

    // Only a slot that passes every check gets an owner. A later booth naming the same slot is
    // reported against the first one, and any slot with no owner is flagged in the .ASR pass
    // below.
    std::map<int, int> owners; // answer slot -> first booth owning it
    for (std::size_t i = 0; i < booths.size(); ++i) {
        std::string where = "booth " + Num(static_cast<long long>(i + 1));
        std::string_view raw = std::string_view(*files.Idx).substr(i * kBoothRecordSize);
        // These are the offsets of each string's length byte within a booth record.
        CheckStrings(
            out, raw, where,
            {{"Title", 0, 20}, {"Question1", 21, 48}, {"Question2", 70, 48}, {"Creator", 119, 30}});
        const BoothRecord& b = booths[i];
        if (b.AnswerSlot == 0) {
            out.push_back(where + ": no answer slot");
        } else if (b.AnswerSlot > answerRecords) {
            out.push_back(where + ": answer slot " + Num(b.AnswerSlot) + " is past the end of " +
                          ".ASR (" + Num(static_cast<long long>(answerRecords)) + " records)");
        } else if (auto it = owners.find(b.AnswerSlot); it != owners.end()) {
            out.push_back(where + ": answer slot " + Num(b.AnswerSlot) + " is also booth " +
                          Num(it->second) + "'s");
        } else {
            owners[b.AnswerSlot] = static_cast<int>(i + 1);
        }
    }
    // Checks every whole answer record, including ones no booth refers to, and checks the raw
    // count byte because decoding would mend it.
    for (std::size_t s = 1; s <= answerRecords; ++s) {
        std::string where = ".ASR record " + Num(static_cast<long long>(s));
        std::string_view raw = std::string_view(*files.Asr).substr((s - 1) * kAnswerRecordSize);
        if (!owners.count(static_cast<int>(s))) out.push_back(where + ": no booth owns it");
        unsigned count = static_cast<unsigned char>(raw[0]);
        if (count > static_cast<unsigned>(kMaxAnswers))
            out.push_back(where + ": answer count " + Num(count) + " is over 18");
        for (int k = 1; k <= kMaxAnswers; ++k) {
            // Every one of the kMaxAnswers length bytes is checked, whatever the count says.
            // Answer k's length byte sits at 19 + 31*(k-1), so answer 2's is at offset 50.
            unsigned len = StoredLength(raw, 19 + 31 * static_cast<std::size_t>(k - 1));
            if (len > 30)
                out.push_back(where + ": answer " + Num(k) + " length " + Num(len) +
                              " is over its 30 characters");
        }
    }

    std::size_t users = Whole(files.Usr, kUserRecordSize);
    if (users > static_cast<std::size_t>(kMaxUsers))
        out.push_back(".USR: " + Num(static_cast<long long>(users)) +
                      " records; only the first 255 can be reached");
    std::set<std::string> names;
    for (std::size_t i = 0; i < users; ++i) {
        std::string where = "caller " + Num(static_cast<long long>(i + 1));
        std::string_view raw = std::string_view(*files.Usr).substr(i * kUserRecordSize);
        CheckStrings(out, raw, where,
                     {{"RealName", 0, 30}, {"Alias", 31, 30}, {"Language", 162, 8}});
        UserRecord u;
        DecodeUser(raw, u);
        // Names are compared after decoding. The first record with a name is kept as the real one,
        // and each later one is reported.
        if (!names.insert(u.RealName.Str()).second)
            out.push_back(where + ": " + u.RealName.Str() + " has an earlier record too");
        // booths.size() is the capped count, so entries for booths past the cap are also flagged.
        // Only the first stray entry is reported for each caller.
        for (std::size_t n = booths.size() + 1; n <= static_cast<std::size_t>(kVotedEntries); ++n)
            if (u.Voted[n] != 0) {
                out.push_back(where + ": Voted entry " + Num(static_cast<long long>(n)) +
                              " is set but there is no such booth");
                break;
            }
    }

    if (files.Cmt) {
        std::string_view data = *files.Cmt;
        std::size_t at = 0;
        int entry = 0;
        // A header that cannot be decoded, or text that overruns the file, ends the walk, because
        // the next header's position can no longer be known.
        while (at < data.size()) {
            ++entry;
            std::string where =
                "comment " + Num(entry) + " (offset " + Num(static_cast<long long>(at)) + ")";
            CommentRecord c;
            if (!DecodeCommentHeader(data.substr(at), c)) {
                out.push_back(where + ": header cut short by the end of the file");
                break;
            }
            if (data.size() - at < kCommentHeaderSize + c.TextLength) {
                out.push_back(where + ": text length " + Num(c.TextLength) +
                              " runs past the end of the file");
                break;
            }
            CheckStrings(out, data.substr(at), where,
                         {{"AuthorName", 1, 30}, {"AuthorAlias", 32, 30}});
            // A booth number outside the possible range and one past the existing booths get
            // different lines; each comment gets at most one of the two.
            if (c.BoothNo == 0 || c.BoothNo > kMaxBooths)
                out.push_back(where + ": booth number " + Num(c.BoothNo) + " is out of range");
            else if (c.BoothNo > booths.size())
                out.push_back(where + ": booth " + Num(c.BoothNo) + " does not exist");
            // Text over the maximum is reported, but the walk still advances by the full stored
            // length, so the comments after it are still checked.
            if (c.TextLength > kMaxCommentText)
                out.push_back(where + ": text length " + Num(c.TextLength) + " is over " +
                              Num(kMaxCommentText));
            at += kCommentHeaderSize + c.TextLength;
        }
    }
    return out;
}

} // namespace zv
