// The program from start to end: module initialisation, the start-up sequence, the run modes
// and the interactive main loop.
#pragma once

#include "platform/locks.h"

#include <cstdint>

namespace zv {

// The main menu's items (Session.MenuItem), top to bottom: item n is on row n + 13, and its
// number is the digit that selects it.
enum MainMenuItem : std::uint8_t {
    kMenuVote = 1,    // vote in a booth the caller picks
    kMenuVoteNew = 2, // vote in every booth not yet voted in
    kMenuCreate = 3,  // create a booth (from CreateLevel)
    kMenuResults = 4, // results
    kMenuSysop = 5,   // the sysop menu, or a caller's deletion of an own booth
    kMenuSetup = 6,   // the setup menu, or the about box
    kMenuReturn = 7,  // back to the BBS
};
inline constexpr int kFirstMenuItem = kMenuVote;
inline constexpr int kLastMenuItem = kMenuReturn;

struct SessionState {
    std::uint8_t MenuItem = kMenuVote; // current main menu item, a MainMenuItem
    std::uint8_t MenuWidth = 0;        // width of the main menu's highlight bar
    // INUSE.FLG held open and locked for the whole session (released when the process ends).
    platform::LockFile InUseLock;
};
extern SessionState Session;
void ResetSessionState();

// The whole program; never returns (ends through an exit path).
[[noreturn]] void ProgramMain(int argc, char** argv);

// Module initialisation in its fixed order (serial slots, port switch, multitasker, run-time
// error reporter).
void InitialiseModules();
// The start-up sequence; returns only when the session may go on.
void StartSession();

// The pieces of StartSession.
struct InUseStamp {
    std::int32_t EndDay = 0;
    std::uint16_t EndMinute = 0;
};
// This session's end (today + now + MinutesLeft, minutes above 1440 rolling over).
InUseStamp SessionEndStamp();
// Takes the lock on INUSE.FLG for the session and writes this session's end into it; when
// another node's session holds the lock, ends the program instead (exit code 0, nothing
// logged, the file left as it is).
void CheckInUse();
// Asks the caller's terminal for the cursor position; sets GraphicsMode 3 when it answers.
void DetectAnsi();
void ShowNoAnsiScreen();
// The entry line of the log for this session.
void LogEntry();

// The run-mode bodies after StartSession.
[[noreturn]] void RunNoticeOnly();
[[noreturn]] void RunAutoVote();
[[noreturn]] void RunInteractive();
// The interactive session's steps before the loop (logo, language, alias, MenuWidth).
void PrepareInteractive();
void ComputeMenuWidth();
// One pass of the main loop's dispatch for Session.MenuItem.
void DispatchMenuItem();

} // namespace zv
