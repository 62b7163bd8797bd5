#pragma once

// The caller's terminal has 25 rows, the console window 24 (row 25 is the sysop's status
// line). Text that scrolls (the log, long display files) would scroll the caller's screen one
// row later than the console's, and the two screens would differ from then on. An ANSI
// caller's scrolling is therefore kept to rows 1-24 for the session and given back at its end.
namespace zv {

struct CallerWindowState {
    bool ScrollLimited = false; // the caller's terminal scrolls rows 1-24 only
};

extern CallerWindowState CallerWindow;
void ResetCallerWindowState();

// Sends the scrolling region 1-24 to a remote ANSI caller (the terminal homes its cursor).
void LimitCallerScrolling();
// Gives the caller's terminal its whole screen back, the cursor at the start of row 24 where
// every end of a session leaves it; nothing when the region was never set or the caller is
// gone.
void ReleaseCallerScrolling();

} // namespace zv
