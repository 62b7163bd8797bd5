// Every file of the door directory by name, in one place. The vote database, its journal and
// lock and the activity log are Cfg.FileBaseName (/F, default kDefaultFileBaseName) plus an
// extension; the rest have fixed names. Plain character arrays, so that a name joins a
// std::string with + and passes wherever a string_view is taken.
//
// One more name is made outside this header: a whole-file replace writes <file> + ".NEW"
// beside the file first (platform::TemporaryNameFor, platform/locks.h; the platform layer
// sits below this one).
#pragma once

namespace zv {

inline constexpr char kDefaultFileBaseName[] = "VADEVOZ";

// FileBaseName + these: the vote database's four record files.
inline constexpr char kBoothIndexExt[] = ".IDX";
inline constexpr char kAnswersExt[] = ".ASR";
inline constexpr char kUsersExt[] = ".USR";
inline constexpr char kCommentsExt[] = ".CMT";
// FileBaseName + these: the journal of a change in progress, the multi-node database lock and
// the activity log.
inline constexpr char kJournalExt[] = ".JNL";
inline constexpr char kDatabaseLockExt[] = ".DBL";
inline constexpr char kLogExt[] = ".LOG";

// The configuration record (the current directory first, then the program's).
inline constexpr char kConfigFileName[] = "VADEVOZ.CFG";
// The single-node lock, held while a session runs.
inline constexpr char kInUseFileName[] = "INUSE.FLG";
// The lock-out and word-filter lists, plain text.
inline constexpr char kLockOutFileName[] = "VADEVOZ.LOK";
inline constexpr char kFilterFileName[] = "VADEVOZ.FLT";
// Language files: the language's name + this.
inline constexpr char kLanguageExt[] = ".VDL";

// Display files the sysop may supply, each replacing a built-in screen.
inline constexpr char kNoAnsiScreenFile[] = "NOANSI.ASC";
inline constexpr char kInUseScreenFile[] = "INUSE.ANS";
inline constexpr char kLogoScreenFile[] = "LOGO.ANS";
inline constexpr char kMainHelpScreenFile[] = "MAINHELP.ANS";
inline constexpr char kVoteHelpScreenFile[] = "VOTEHELP.ANS";
inline constexpr char kLockOutScreenFile[] = "LOCKOUT.ANS";
// A display file named without an extension gets the one of the caller's graphics mode.
inline constexpr char kAsciiScreenExt[] = ".ASC";
inline constexpr char kAnsiScreenExt[] = ".ANS";
inline constexpr char kMusicScreenExt[] = ".MUS";

} // namespace zv
