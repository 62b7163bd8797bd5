// The vote database: the in-memory vote state of the session and the operations through which
// the door reads and changes the four record files. Every operation opens the files it needs,
// does its work and closes them again; an I/O failure ends the program through RunError.
// Screens change the database only through the whole changes below and act on their outcome.
#pragma once

#include "platform/files.h"
#include "votedb/records.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// ".USR" records a UserSlot (8-bit) can address.
inline constexpr int kMaxUsers = 255;

struct VoteState {
    // Booth positions 1..BoothCount are valid; index 0 is unused. Position n is record n - 1
    // of ".IDX". Booth creation fills position BoothCount + 1 before it raises BoothCount.
    std::array<BoothRecord, kMaxBooths + 1> BoothTable{};
    std::uint8_t BoothCount = 0;
    // The answers of the booth being shown, voted on or created.
    AnswerRecord CurrentAnswers{};
    // The caller's record and its 1-based record number in ".USR". UserSlot is 0 only when
    // the caller is new and ".USR" already holds kMaxUsers records (no slot left).
    UserRecord CurrentUser{};
    std::uint8_t UserSlot = 0;
    // Booths the caller has not voted in, counted at start-up.
    std::uint8_t UnvotedCount = 0;
    // The answers and the caller's record as last read from the files: a vote adds the
    // difference between the working copy and these to what the files hold when it is stored.
    // SeenChanges is the change counter the booth table was read at (multi-node mode).
    AnswerRecord LoadedAnswers{};
    UserRecord LoadedUser{};
    // The booth LoadedAnswers belong to, and its position then.
    BoothRecord LoadedBooth{};
    std::uint8_t LoadedPosition = 0;
    std::uint32_t SeenChanges = 0;
    // Exactly one language file exists: the caller never chooses a language (set by
    // CountLanguageFiles at start-up; user start-up then loads no personal language).
    bool SingleLanguage = false;
};

extern VoteState Votes;
void ResetVoteState();

// What became of a change to the database. Nothing of a refused change is written; after
// every change, done or refused, the booth table and the caller's record are the files' (in
// multi-node mode read again), so a screen shows the truth that refused it.
enum class ChangeResult : std::uint8_t {
    Done,
    AlreadyVoted,       // the caller's vote(s) in the booth were stored meanwhile (another node)
    AlreadyCommented,   // the caller's comment on the booth was stored meanwhile
    BoothGone,          // the booth was deleted on another node meanwhile
    BoothsChanged,      // booths alike in content and the index changed: cannot tell which
    AnswersFull,        // the booth reached 18 answers on another node meanwhile
    NoRoomForBooth,     // 96 booths, or 255 answer records
    CallerFileFull,     // ".USR" holds 255 records and none is the caller's
    NameTaken,          // the alias is another caller's name or alias
    CommentFileDamaged, // ".CMT" ends in an entry it does not hold whole
};
struct ChangeOutcome {
    ChangeResult Result = ChangeResult::Done;
    // Where the booth stands now: Done (votes, comments, creation, the deleted booth's old
    // place) and AlreadyVoted; 0 otherwise.
    std::uint8_t Position = 0;
    bool Done() const { return Result == ChangeResult::Done; }
};
// The short line a screen shows for a refusal that has no language string ("" for Done and
// for the refusals the screens say with a language string: NameTaken, NoRoomForBooth).
std::string_view RefusalText(ChangeResult result);

// Door.DataPath + Cfg.FileBaseName + extension (".IDX", ".ASR", ".USR", ".CMT").
std::string DataFileName(std::string_view extension);

// Reads ".IDX" into BoothTable (creating it empty when missing). At most 96 booths are read;
// a partial record at the end is ignored.
void LoadBooths();
// Creates an empty ".CMT" when there is none, and cuts off an entry at its end that a crash
// left torn (never acknowledged to its writer), with a log line.
void EnsureCommentFile();
// Finds Caller.UserName in ".USR" (created empty when missing): fills CurrentUser and
// UserSlot; a new caller gets a zero record with only RealName set and the slot after the
// last record, written by the caller's first change.
void FindUser();
// Reads booth n's answer record into CurrentAnswers (zeroes when it has no slot yet).
void LoadAnswers(std::uint8_t n);
// Whether no other caller's record uses name as RealName or Alias. Empty is never free.
bool IsNameFree(std::string_view name);

// The changes. Each is one whole change under the database lock (multi-node mode) and the
// journal: it reads again what it depends on, decides there whether it is still allowed, and
// stores all of it or nothing. A booth is named by its position in BoothTable; where the
// files hold it now is decided under the lock (see HACKING.md). Any I/O failure is a run-time
// error, with the files as before or after the change.

// The caller's visit to booth n ends in a vote: answers is the working copy (this visit's
// votes added to the tallies of LoadedAnswers, added answers behind its answers) and voted
// the caller's Voted entry after the visit. Refused: AlreadyVoted (a one-vote booth the
// caller voted in meanwhile, or more votes than the booth gives), BoothGone, BoothsChanged,
// AnswersFull, CallerFileFull.
ChangeOutcome CastVote(std::uint8_t n, const AnswerRecord& answers, std::uint8_t voted);
// A new booth behind the booths there are (always a new one, however alike it is to
// another). Refused: NoRoomForBooth.
ChangeOutcome AddBooth(const BoothRecord& booth, const AnswerRecord& answers);
// Removes booth n (1..BoothCount) everywhere: the table, its answer record (the last record
// moves into the hole), the index, every caller's Voted entries and its comments. Refused:
// BoothGone, BoothsChanged.
ChangeOutcome DeleteBooth(std::uint8_t n);
// The caller's alias (and, when renameComments, the alias of every comment the caller
// wrote). Refused: NameTaken, CallerFileFull.
ChangeOutcome StoreAlias(std::string_view alias, bool renameComments);
// The caller's language (a base name, "" for none). Refused: CallerFileFull.
ChangeOutcome StoreLanguage(std::string_view language);
// Appends the caller's comment c on booth n to ".CMT" whole or not at all. Refused:
// BoothGone, BoothsChanged, AlreadyCommented, CommentFileDamaged.
ChangeOutcome AppendComment(std::uint8_t n, CommentRecord c);

// A booth's comments as ".CMT" holds them, read under the database's read lock.
struct CommentThread {
    std::vector<CommentRecord> Entries; // booth n's, not marked Deleted, text within limits
    bool CallerCommented = false;       // one of booth n's entries is by Caller.UserName
    bool DamagedTail = false;           // the walk stopped on an entry the file lacks part of
};
CommentThread ReadComments(std::uint8_t n);

// Whether two index records look like the same booth (created day, title, creator,
// question): a booth's position and answer slot move when another booth is deleted.
bool SameBooth(const BoothRecord& a, const BoothRecord& b);
// Multi-node mode: when another node changed the database since this session last looked,
// reads the booth index and the caller's record again. Nothing in single-node mode.
void RefreshFromDisk();

// Number of booths 1..BoothCount whose Voted entry in CurrentUser is 0 (the language
// place-holder %H reads it through the same count, %A reads BoothCount).
std::uint8_t CountUnvotedBooths();

} // namespace zv
