// The vote database: the in-memory vote state of the session and the operations through which
// the door reads and writes the four record files. Every operation opens the files it needs,
// does its work and closes them again; an I/O failure ends the program through RunError.
#pragma once

#include "platform/files.h"
#include "votedb/records.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

inline constexpr int kMaxBooths = 96;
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
    // Multi-node mode: the answers and the caller's record as last read from the files (a
    // change applies the difference to what the files hold then), the change counter they
    // belong to, where the last saved booth stands now, and whether the last change was
    // refused because its booth was deleted (or filled up) on another node meanwhile.
    AnswerRecord LoadedAnswers{};
    UserRecord LoadedUser{};
    std::uint32_t SeenChanges = 0;
    std::uint8_t SavedPosition = 0;
    bool ChangeRefused = false;
    // Exactly one language file exists: the caller never chooses a language (set by
    // CountLanguageFiles at start-up; user start-up then loads no personal language).
    bool SingleLanguage = false;
};

extern VoteState Votes;
void ResetVoteState();

// Door.DataPath + Cfg.FileBaseName + extension (".IDX", ".ASR", ".USR", ".CMT").
std::string DataFileName(std::string_view extension);

// Reads ".IDX" into BoothTable (creating it empty when missing). At most 96 booths are read;
// a partial record at the end is ignored.
void LoadBooths();
// Creates an empty ".CMT" when there is none.
void EnsureCommentFile();
// Finds Caller.UserName in ".USR" (created empty when missing): fills CurrentUser and
// UserSlot; a new caller gets a zero record with only RealName set and the slot after the
// last record, written by the first SaveUser.
void FindUser();
// Writes booth n's answers (assigning an AnswerSlot at the end of ".ASR" when it has none)
// and booth n's record in ".IDX".
void SaveBooth(std::uint8_t n, const AnswerRecord& answers);
// Reads booth n's answer record into CurrentAnswers (zeroes when it has no slot yet).
void LoadAnswers(std::uint8_t n);
// Writes CurrentUser as record UserSlot - 1 of ".USR".
void SaveUser();
// Whether no other caller's record uses name as RealName or Alias. Empty is never free.
bool IsNameFree(std::string_view name);
// Removes booth n (1..BoothCount) everywhere: the table, its answer record (the last record
// moves into the hole), the index, every caller's Voted entries and its comments.
void DeleteBooth(std::uint8_t n);

// Whether two index records are the same booth (created day, title, creator, question): a
// booth's position and answer slot move when another booth is deleted.
bool SameBooth(const BoothRecord& a, const BoothRecord& b);
// Multi-node mode: when another node changed the database since this session last looked,
// reads the booth index and the caller's record again. Nothing in single-node mode.
void RefreshFromDisk();
// Appends comment c on booth n to ".CMT" (open: the comment screen's open file). Multi-node:
// under the database lock, at the position the booth has now; false, and nothing written,
// when another node deleted the booth meanwhile.
bool AppendComment(std::uint8_t n, CommentRecord c, platform::File& open);

// Number of booths 1..BoothCount whose Voted entry in CurrentUser is 0 (the language
// place-holder %H reads it through the same count, %A reads BoothCount).
std::uint8_t CountUnvotedBooths();

} // namespace zv
