// Output to the caller and the local console: every screen goes through here. Text goes to
// the port (unless the session is local) and is copied onto the local screen, through the
// local ANSI interpreter when LocalAnsi is on. The colour the caller's terminal shows is kept
// in CurrentFg/CurrentBg so that only the shortest SGR change is ever sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct OutputState {
    // What the caller's terminal is believed to show: foreground attribute 0..31 (PC colour
    // in bits 0-2, bright bit 3, blink bit 4) and background 0..7.
    std::uint8_t CurrentFg = 7;
    std::uint8_t CurrentBg = 0;
    // The local copy goes through the ANSI interpreter (else it is written as plain text).
    bool LocalAnsi = false;
    // The colour last set on the local screen (the status line saves and restores these).
    std::uint8_t LocalFg = 7; // 0..15, +128 blinks
    std::uint8_t LocalBg = 0;
    // The bottom border has been drawn in this session.
    bool BottomBorderDrawn = false;
    // An escape sequence on its way to the caller, held until its last byte (CompleteColours).
    std::string CallerSequence;
};

extern OutputState Out;
void ResetOutputState();

// Sends to the port; with no carrier the session ends through CarrierLost.
void SendToCaller(std::string_view s);
// Every colour the door sets is one of its own, never the terminal's default: a terminal whose
// own colours are black on white would otherwise show the door's white text on white. So each
// SGR sequence on its way to the caller that resets the attributes (0 or an empty parameter)
// gets the normal colours after the reset unless it names them itself ("\e[0m" goes out as
// "\e[0;37;40m", "\e[0;34m" as "\e[0;34;40m"), and 39/49 become 37/40. A terminal whose own
// colours are white on black shows the same picture as before. Sequences are held until
// their last byte; `out` receives what goes to the port.
void CompleteColours(std::string_view in, std::string& out);
// The terminal's own normal: what the caller is handed back to the BBS with.
inline constexpr std::string_view kTerminalNormal = "\x1b[0m";
// Sends to the port as it is, past CompleteColours (with the carrier check of SendToCaller).
void SendToCallerAsIs(std::string_view s);
// One byte to the port (no carrier check) and the local copy.
void PutChar(char c);
// PutChar of every byte of s, handed to the port and the local copy in one piece.
void PutBytes(std::string_view s);
// A string (at most 255 characters are used) to the caller and the local copy.
void PutString(std::string_view s);
// As PutString with CR LF appended; a 254- or 255-character string loses what does not fit.
void PutLine(std::string_view s);

void ClearScreen();
void ClearToEndOfLine();
// 1-based column and row.
void MoveCursor(int column, int row);
// n columns right (0..255): spaces when the caller has no ANSI.
void CursorRight(int n);

// Colour changes; out-of-range values are ignored.
void SetForeground(int attribute);
void SetBackground(int colour);
void SetColour(int attribute, int colour);

// Prints with colours chosen by character class (upper, lower, digit, punctuation, other).
void ColourPrint(std::string_view s);
// The colour ColourPrint gives a CP437 character, or -1 (space, CR, LF) for no change.
int ClassColour(std::uint8_t ch);
// Prints frame characters in ColourFrame with random brightness.
void ShimmerPrint(std::string_view s);

// BracketLeft + " " + BracketRight, and the same with three spaces.
std::string BracketPair();
std::string WideBracketPair();

// Clears the screen and draws the top border on row 2 (and the title line in the automatic
// run modes).
void DrawTopBorder();
// Draws the bottom border on row 23 and marks it drawn.
void DrawBottomBorder();
// The wandering notice on the local screen while the local display is off.
void ScreenOffNotice();

// The door's one random source (frame shimmer, the screen-off notice, anything else that
// picks at random). Seeded from the clock at the end of start-up; tests seed it themselves.
void SeedRandom(std::uint32_t seed);
void SeedRandomFromClock();
// A uniform integer in 0..n-1 (0 when n <= 1).
int RandomInt(int n);

} // namespace zv
