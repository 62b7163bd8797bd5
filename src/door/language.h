// Language files (*.VDL): the numbered texts the caller reads, the log lines, and the hot-key
// letters. A session loads the default language whole; once the caller is known, the caller's
// own language replaces strings 1-102 while 104-125 (log lines and a few start-up texts) stay
// in the default language. The table itself (LanguageName, HotKeys, Offsets, Text,
// TextLength) is LanguageTable of door/language_file.h.
#pragma once

#include "door/language_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct LanguageState : LanguageTable {
    // Session texts for the place-holders, set by whoever fetches a string that uses them.
    std::string BoothParam; // %B: the title of the booth in work, at most 20 characters
    std::string TextParam;  // %T: an alias, an answer, a name; at most 50 characters
};

extern LanguageState Lang;
void ResetLanguageState();

// Set the place-holder texts (cut to 20 and 50 characters).
void SetBoothParam(std::string_view title);
void SetTextParam(std::string_view text);

// The booth figures behind %A (booths in the door) and %H (booths the caller has not voted
// in). The vote database, which owns them, registers a source once; without one both are 0.
struct BoothCounts {
    int Booths = 0;
    int Unvoted = 0;
};
using BoothCountSource = BoothCounts (*)();
// Returns true so that it can initialise a namespace-scope constant.
bool SetBoothCountSource(BoothCountSource source);

// Loads DataPath + name + ".VDL": the whole file (personal = false), or the caller's language
// over the loaded default (personal = true: strings 1-102, the name and the hot keys). Returns
// only on success; a missing, foreign or damaged file ends the session with a message.
void LoadLanguage(std::string_view name, bool personal);

// The strings of a language file by what they say; the value is the string's number in the
// file (lang/english.txt lists them in this order).
enum LangStringId : int {
    // Yes / no
    kStrYes = 1,
    kStrNo = 2,
    // Main menu items
    kStrMenuVote = 3,
    kStrMenuVoteAllNew = 4,
    kStrMenuCreate = 5,
    kStrMenuResults = 6,
    kStrMenuSysop = 7,
    kStrMenuSetup = 8,
    kStrMenuQuit = 9,
    // Sysop and setup menu items
    kStrMenuDeleteBooth = 10,
    kStrMenuLockOut = 11,
    kStrMenuViewLog = 12,
    kStrMenuExit = 13,
    kStrMenuAbout = 14,
    kStrMenuChangeAlias = 15,
    kStrMenuChangeLanguage = 16,
    // Main menu hint, key prompt, new-booth lines
    kStrMainMenuHint = 17,
    kStrPressAnyKey = 18,
    kStrOneNewBooth = 19,
    kStrSomeNewBooths = 20,
    kStrVotedInTheOnlyBooth = 21,
    kStrVotedInAllBooths = 22,
    // Booth creation
    kStrCreateTitle = 23,
    kStrBoothAbandoned = 24,
    kStrBoothTableFull = 25,
    kStrTitleLabel = 26,
    kStrQuestionLabel = 27,
    kStrEnterTheAnswers = 28,
    kStrAnswerLabel = 29,
    kStrAskAnswersOpen = 30,
    kStrAskSaveBooth = 31,
    kStrAskHideCreator = 32,
    kStrSaving = 33,
    kStrAllSaved = 34,
    // Booth list
    kStrNoBoothsForYou = 35,
    kStrEarlierBooths = 36,
    kStrMoreBooths = 37,
    kStrTypeBoothNumber = 38,
    kStrWhichBoothToDelete = 39,
    kStrWhichBoothToVote = 40,
    kStrWhichBoothResults = 41,
    kStrNoSuchBooth = 42,
    // Several votes, comments
    kStrHowManyVotes = 43,
    kStrVotesLeft = 44,
    kStrCommentInstructions = 45,
    kStrNothingWritten = 46,
    kStrAskSaveComment = 47,
    kStrCommentsOnBooth = 48,
    kStrCommentsBoothNumber = 49,
    kStrCommentsCreatedBy = 50,
    kStrMoreCommentsKey = 51,
    kStrWroteOn = 52,
    kStrNoComments = 53,
    kStrAskAddComment = 54,
    kStrCreatedOn = 55,
    kStrAskReadComments = 56,
    // Voting
    kStrAddOwnAnswer = 57,
    kStrAddAnswerClosed = 58,
    kStrVoteBoothNumber = 59,
    kStrHiddenCreator = 60,
    kStrAnonymous = 61,
    kStrCreatedBy = 62,
    kStrVoteRecorded = 63,
    kStrMoveBarFirst = 64,
    kStrEnterNewAlias = 65,
    kStrNoNewBooths = 66,
    kStrAskCreateBooth = 67,
    kStrAskCreateBoothShort = 68,
    kStrAskNextBooth = 69,
    // Farewell, about, sysop menu
    kStrFarewell = 70,
    kStrRunningOn = 71,
    kStrAskReallyDelete = 72,
    kStrBoothDeleted = 73,
    kStrLoggingOff = 74,
    kStrAskDeleteLog = 75,
    kStrAskReallyLeave = 76,
    kStrUnused77 = 77,
    // Row 24 notices
    kStrSysopSentBack = 78,
    kStrTimeLimitReached = 79,
    kStrIdleTooLong = 80,
    // Results side box, voting box hint, lock-out box, vote confirmation
    kStrResultsBoxBooth = 81,
    kStrResultsBoxResults = 82,
    kStrVotingHint = 83,
    kStrLockOutWhom = 84,
    kStrLockedOut = 85,
    kStrAskCastVote = 86,
    kStrAskVoteInIt = 87,
    kStrAskVoteInThem = 88,
    // Chat help, alias
    kStrChatHelp = 89,
    kStrChatKeys = 90,
    kStrAskUseAlias = 91,
    kStrAliasTaken = 92,
    kStrUnused93 = 93,
    kStrBroughtToYouBy = 94,
    kStrChooseHint = 95,
    // Several votes per user, explained
    kStrSeveralVotesLine1 = 96,
    kStrSeveralVotesLine2 = 97,
    kStrSeveralVotesLine3 = 98,
    kStrSeveralVotesLine4 = 99,
    kStrAskSeveralVotes = 100,
    kStrUnused101 = 101,
    kStrUnused102 = 102,
    kStrUnused103 = 103,
    // Always in the default language: language choice, log lines, start-up texts
    kStrChooseLanguage = 104,
    kStrLogLockedOut = 105,
    kStrLogAliasChosen = 106,
    kStrLogSysopAccess = 107,
    kStrLogBoothExpired = 108,
    kStrLogBoothCreated = 109,
    kStrLogQuestion = 110,
    kStrLogAnswers = 111,
    kStrLogCommented = 112,
    kStrLogVoted = 113,
    kStrLogChosenAnswer = 114,
    kStrLogAnswerAdded = 115,
    kStrLogBoothDeleted = 116,
    kStrLogUserLockedOut = 117,
    kStrLogViewedLog = 118,
    kStrUnused119 = 119,
    kStrLogNoAnsi = 120,
    kStrLogDroppedCarrier = 121,
    kStrLogThrownOut = 122,
    kStrLogIdle = 123,
    kStrCheckingAnsi = 124,
    kStrLoading = 125,
};

// String n (1..125) with %U %B %T %S %L %A %H (either case) filled in. Every "%" is removed;
// a "%" before any other character leaves that character. Inserted values are not scanned
// again. Numbers outside 1..125 give "".
std::string LangString(int n);

// The 16 hot-key letters: HotKeys()[n - 1] is letter n (1 Yes, 2 No, 3-9 main menu, ...).
std::string_view HotKeys();
// Whether key is hot key n (1-16) of the loaded language.
bool IsHotKey(std::uint8_t key, int n);
// The loaded language's display name.
std::string_view LanguageName();

} // namespace zv
