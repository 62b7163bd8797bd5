// The sysop's console keys, the status line on row 25 of the local screen, the time limit,
// the split-screen chat and the kick.
#pragma once

#include "localscreen/console.h"

#include <cstdint>

namespace zv {

struct StatusState {
    // Minutes given (+) or taken (-) by the sysop with PgUp / PgDn.
    std::int16_t TimeAdjust = 0;
    // The key help is shown on the status line instead of the caller's details.
    bool HelpShown = false;
    // The next StatusLine draws the whole line, not only the time.
    bool FullRedraw = true;
    // The second at which the screen-off notice last moved.
    std::uint8_t NoticeSecond = 0;
    // A chat is running (keeps a second Alt-C from starting another).
    bool ChatActive = false;
};

extern StatusState Status;
void ResetStatusState();

// Acts on a two-byte console key (the sysop's keys are F1, Alt-C, Alt-=, PgUp, PgDn and
// Alt-T; their scan codes are in localscreen/console.h). For the sysop's keys it clears ExtendedKey
// and sets key to 0 (consumed), or to 3 (redraw) after a chat; other keys are left unchanged.
void HandleSysopKey(std::uint8_t scan, std::uint8_t& key);

// Redraws the status line and ends the session when less than a minute is left.
void StatusLine();
// F1: swaps the status line for the key help and back.
void ToggleStatusHelp();
// Alt-=: free heap on the local screen's first row.
void ShowFreeHeap();

struct ElapsedSpan {
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
};
// Time from start to now (hour, minute, second each); one midnight crossing is allowed for.
ElapsedSpan ElapsedTime(int nowHour, int nowMinute, int nowSecond, int startHour, int startMinute,
                        int startSecond);
// TimeLeft + TimeAdjust - the whole minutes since SessionStart.
std::int16_t MinutesLeft();
// How long a wait may last before the status line must be refreshed: to the next second while
// the sysop sees it (`shown`), else to the next whole elapsed minute (where the time limit can
// be reached).
int MsUntilStatusChange(bool shown);

// Row 24 made ready for an end-of-session message (time up, kick, idle): cleared of what a
// chat left there, the cursor at column 3.
void EndMessageRow();
// Alt-T: tells the caller, clears the local screen. The caller of KickCaller logs and ends.
void KickCaller();
// Alt-C: split-screen chat until ESC.
void SysopChat();

} // namespace zv
