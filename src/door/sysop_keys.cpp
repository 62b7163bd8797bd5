/*
 * Draws the sysop's status line on row 25 of the local screen, counts the caller's minutes down,
 * runs the split-screen chat and acts on the sysop's console keys. The shared state is Status:
 * TimeAdjust from PgUp and PgDn feeds every remaining-time sum, while FullRedraw and HelpShown
 * decide what StatusLine and ToggleStatusHelp draw. Each status draw is bracketed by
 * BeginStatusDraw and EndStatusDraw, which save the cursor and attribute, open the window to every
 * row while row 25 is written and then narrow it by one row again. When StatusLine finds under a
 * minute left it ends the session through TimeUpEnd; HandleSysopKey dispatches the sysop's keys to
 * the rest.
 */
#include "door/sysop_keys.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/text_routines.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/version.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace zv {

StatusState Status;

void ResetStatusState() {
    Status = StatusState{};
}

void EndMessageRow() {
    MoveCursor(1, 24);
    // The row is cleared in the normal colours, not in what the screen left set (the menu
    // bar's background would fill it).
    SetColour(7, 0);
    ClearToEndOfLine();
    MoveCursor(3, 24);
}

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetStatusState);

constexpr int kStatusRow = 25;
constexpr std::uint8_t kStatusBackground = 1;

// Saturates rather than wraps: 40000 gives 32767 and -40000 gives -32768, so neither TimeAdjust
// nor MinutesLeft can turn sign.
std::int16_t ClampToInt16(long v) {
    return static_cast<std::int16_t>(std::clamp<long>(v, std::numeric_limits<std::int16_t>::min(),
                                                      std::numeric_limits<std::int16_t>::max()));
}

// Foreground in the low nibble, the status background (1) in the high one: foreground 14 gives 14
// | 16 = 0x1E.
std::uint8_t StatusAttr(int fg) {
    return static_cast<std::uint8_t>(fg | (kStatusBackground << 4));
}

// Writes on the status row cell by cell, cut at column 80: the row never wraps or scrolls.
class StatusWriter {
  public:
    explicit StatusWriter(int column) : col_(column) {}
    // Characters past the last column are dropped with the rest of the text; the foreground last
    // written is kept for ClearToEnd.
    void Write(std::string_view text, int fg) {
        for (char c : text) {
            if (col_ > LocalScreen::Cols) return;
            Screen().Put(col_++, kStatusRow, static_cast<std::uint8_t>(c), StatusAttr(fg));
            last_ = fg;
        }
    }
    // Stops at `column` or after the last screen column, whichever comes first.
    void PadTo(int column, int fg) {
        while (col_ < column && col_ <= LocalScreen::Cols)
            Write(" ", fg);
    }
    // Pads with the colour last written, or 7 when nothing was written yet.
    void ClearToEnd() { PadTo(LocalScreen::Cols + 1, last_); }
    int Column() const { return col_; }

  private:
    int col_;
    int last_ = 7;
};

// What the status line and the help change on the local screen, put back afterwards.
struct LocalSnapshot {
    int X, Y;
    std::uint8_t Attr;
};

// The snapshot is taken before anything is changed, so EndStatusDraw can put back exactly what the
// drawing disturbed.
LocalSnapshot BeginStatusDraw() {
    LocalScreen& s = Screen();
    LocalSnapshot snap{s.CursorX(), s.CursorY(), s.Attribute()};
    s.SetCursorVisible(false);
    s.SetWindow(1, LocalScreen::Rows);
    s.SetBackground(kStatusBackground);
    return snap;
}

// The window goes back to all rows but the last, and the cursor is shown again only while the
// local display is on.
void EndStatusDraw(const LocalSnapshot& snap) {
    LocalScreen& s = Screen();
    s.SetAttribute(snap.Attr);
    s.SetWindow(1, LocalScreen::Rows - 1);
    s.GotoXY(snap.X, snap.Y);
    s.SetCursorVisible(!Cfg.LocalDisplayOff);
}

// A rate of 0 reads "Local". Any other rate is right-aligned in five characters, and a longer one
// keeps its first five digits: 2400 gives " 2400", 115200 gives "11520".
std::string RateField() {
    if (Caller.BaudRate == 0) return "Local";
    std::string rate = std::to_string(Caller.BaudRate);
    if (rate.size() > 5) rate.resize(5);
    return std::string(5 - rate.size(), ' ') + rate;
}

// Counts a minus sign too: -5 gives 2.
int Digits(long v) {
    return static_cast<int>(std::to_string(v).size());
}

ElapsedSpan ElapsedSinceStart() {
    platform::DateTime now = platform::Now();
    const ClockTime& start = Door.SessionStart;
    return ElapsedTime(now.Hour, now.Minute, now.Second, start.Hour, start.Minute, start.Second);
}

// TimeLeft + TimeAdjust - minutes used, kept wide so that no value wraps round.
long MinutesRemaining(const ElapsedSpan& e) {
    // With TimeLeft 30, TimeAdjust +5 and 1 h 2 min elapsed: 30 + 5 - 62 = -27.
    return static_cast<long>(Caller.TimeLeft) + Status.TimeAdjust - (e.Hours * 60L + e.Minutes);
}

// The session end is begun before the message is shown, and TimeUp is set before the log line and
// DoorExit.
void TimeUpEnd() {
    BeginSessionEnd();
    Screen().SetCursorVisible(true);
    EndMessageRow();
    // No line end: on row 24 of a 24-row terminal it would scroll the screen.
    ColourPrint("*** " + LangString(kStrTimeLimitReached) + " ***");
    Door.TimeUp = true;
    WriteLog(LangString(kStrTimeLimitReached));
    DoorExit();
}

void AdjustTime(int minutes) {
    // The sum is formed in int and clamped afterwards, so repeated PgUp stops at 32767 instead of
    // wrapping.
    Status.TimeAdjust = ClampToInt16(Status.TimeAdjust + minutes);
}

// ---- chat ----------------------------------------------------------------------------------

constexpr int kChatLines = 9;
constexpr int kChatMaxLine = 80;

// Col is a screen column starting at 2, because each stored line is drawn after one leading space.
// Row is an absolute screen row between FirstRow and LastRow, and Line() indexes Lines by Row -
// FirstRow, so Row must stay inside that span.
struct ChatSide {
    std::array<std::string, kChatLines> Lines;
    int Col = 2;
    int Row = 0;
    int FirstRow = 0;
    int Fg = 0;
    int LastRow() const { return FirstRow + kChatLines - 1; }
    std::string& Line() { return Lines[static_cast<std::size_t>(Row - FirstRow)]; }
};

// LastWasCaller picks which side's colour and cursor are restored after a redraw or a change of
// typist.
struct Chat {
    ChatSide Sysop, Caller;
    bool LastWasCaller = false;
    ChatSide& Side(bool caller) { return caller ? Caller : Sysop; }
};

void ChatHeader() {
    MoveCursor(1, 24);
    ColourPrint("  " + LangString(kStrChatHelp));
    std::string right = LangString(kStrChatKeys);
    // The key help ends at column 77 and never starts left of column 1.
    MoveCursor(std::max(1, 78 - static_cast<int>(right.size())), 24);
    ColourPrint(right);
}

std::string Dashes(int n) {
    // The count is clamped to 0..80, so a name longer than 70 characters gives no dashes instead
    // of a negative count.
    return RepeatChar("─"_cp[0], static_cast<std::uint8_t>(std::clamp(n, 0, 80)));
}

// Sysop lines go on rows 3 to 11 and the sysop's divider on row 12. Each divider's dash count is
// 70 minus its name's length, so its width does not depend on the name. The cursor ends on the
// side that typed last.
void DrawChatScreen(Chat& chat) {
    MoveCursor(1, 3);
    SetColour(14, 0);
    for (const std::string& line : chat.Sysop.Lines)
        PutLine(" " + line + "\x1b[K");

    const std::string left = std::string(1, static_cast<char>(Cfg.BracketLeft));
    const std::string right = std::string(1, static_cast<char>(Cfg.BracketRight));
    MoveCursor(2, 12);
    ShimmerPrint(Dashes(3));
    PutString("\x1b[0;33m" + left + " ");
    ColourPrint(Door.SysopFullName);
    PutString("\x1b[0;33m " + right);
    ShimmerPrint(Dashes(70 - static_cast<int>(Door.SysopFullName.size())));
    PutLine("");

    ShimmerPrint(" " + Dashes(70 - static_cast<int>(Caller.UserName.size())));
    PutString("\x1b[0;33m" + left + " ");
    ColourPrint(Caller.UserName);
    PutString("\x1b[0;33m " + right);
    ShimmerPrint(Dashes(3) + "  ");

    SetForeground(10);
    for (const std::string& line : chat.Caller.Lines) {
        PutString(" " + line);
        ClearToEndOfLine();
        PutLine("");
    }

    ChatSide& side = chat.Side(chat.LastWasCaller);
    SetForeground(side.Fg);
    MoveCursor(side.Col, side.Row);
}

// Enter, or a word carried to a new line: the next row, or scroll the side up by five.
void ChatNewLine(ChatSide& side) {
    // On the last row the side keeps its last four lines: Lines[5..8] move to [0..3] and [4..8]
    // are cleared. For the sysop's rows 3 to 11, Enter on row 11 puts rows 8 to 11 on rows 3 to 6
    // and typing goes on at row 7 (FirstRow + 4).
    if (side.Row == side.LastRow()) {
        for (int i = 0; i < 4; ++i)
            side.Lines[static_cast<std::size_t>(i)] = side.Lines[static_cast<std::size_t>(i + 5)];
        for (int i = 4; i < kChatLines; ++i)
            side.Lines[static_cast<std::size_t>(i)].clear();
        MoveCursor(1, side.FirstRow);
        for (int i = 0; i < 4; ++i)
            PutLine(" " + side.Lines[static_cast<std::size_t>(i)] + "\x1b[K");
        for (int i = 4; i < kChatLines; ++i)
            PutLine("\x1b[K");
        side.Row = side.FirstRow + 4;
    } else {
        ++side.Row;
    }
    side.Col = 2;
    MoveCursor(side.Col, side.Row);
}

bool IsWrapSeparator(char c) {
    return c == ' ' || c == '-' || c == '/' || c == '\\';
}

// The character is echoed and counted first. Only when Col passes 79 is the line word-wrapped:
// "hello world" keeps "hello " and carries "world" to the next line, where Col becomes 5 + 2 = 7.
void ChatPrintable(ChatSide& side, std::uint8_t key) {
    const std::string ch(1, static_cast<char>(key));
    PutString(ch);
    ++side.Col;
    // The stored line is capped at 80 characters even though the echo is not.
    if (side.Line().size() < kChatMaxLine) side.Line() += ch;
    if (side.Col <= 79) return;

    std::string& line = side.Line();
    const std::string whole = line;
    std::string carry;
    while (!line.empty() && !IsWrapSeparator(line.back())) {
        carry.insert(carry.begin(), line.back());
        line.pop_back();
    }
    // The whole line had no separator, so the scan emptied it; it is restored and only its last
    // character is carried.
    if (line.empty()) {
        // No place to break: only the last character moves on.
        line = whole;
        carry = std::string(1, line.back());
        line.pop_back();
    }
    // One backspace-space-backspace per carried character wipes them from the old row before they
    // are written on the new one.
    for (std::size_t i = 0; i < carry.size(); ++i)
        PutString("\b \b");
    ChatNewLine(side);
    side.Line() = carry;
    PutString(carry);
    side.Col = static_cast<int>(carry.size()) + 2;
}

// At column 2 on any row but the first, the cursor only moves to the end of the previous line;
// nothing is deleted there.
void ChatBackspace(ChatSide& side) {
    if (side.Col > 2) {
        PutString("\b \b");
        if (!side.Line().empty()) side.Line().pop_back();
        --side.Col;
    } else if (side.Row != side.FirstRow) {
        --side.Row;
        side.Col = static_cast<int>(side.Line().size()) + 2;
        MoveCursor(side.Col, side.Row);
    }
}

// Ctrl-W clears only the side that pressed it, stored lines and screen rows alike, and puts that
// side back on its first row.
void ChatClearSide(ChatSide& side) {
    for (int i = 0; i < kChatLines; ++i) {
        side.Lines[static_cast<std::size_t>(i)].clear();
        MoveCursor(2, side.FirstRow + i);
        ClearToEndOfLine();
    }
    side.Row = side.FirstRow;
    side.Col = 2;
    MoveCursor(side.Col, side.Row);
}

} // namespace

ElapsedSpan ElapsedTime(int nowHour, int nowMinute, int nowSecond, int startHour, int startMinute,
                        int startSecond) {
    // One midnight crossing is allowed for. Start 23:50:00 and now 00:10:30: the hour becomes 24,
    // d = 87030 - 85800 = 1230, giving 0 h 20 min 30 s.
    if (nowHour < startHour) nowHour += 24;
    long d = (nowHour * 3600L + nowMinute * 60L + nowSecond) -
             (startHour * 3600L + startMinute * 60L + startSecond);
    // A clock set back within the hour would otherwise give negative parts.
    if (d < 0) d = 0;
    ElapsedSpan e;
    e.Hours = static_cast<int>(d / 3600);
    d -= e.Hours * 3600L;
    e.Minutes = static_cast<int>(d / 60);
    e.Seconds = static_cast<int>(d - e.Minutes * 60L);
    return e;
}

// Clamped, so a long session with a large adjustment still fits in 16 bits.
std::int16_t MinutesLeft() {
    return ClampToInt16(MinutesRemaining(ElapsedSinceStart()));
}

int MsUntilStatusChange(bool shown) {
    const double now = platform::SecondsSinceMidnight();
    // A little past the turn of the second, so the wake-up finds the new second.
    int ms =
        static_cast<int>((1.0 - (now - static_cast<double>(static_cast<long>(now)))) * 1000) + 2;
    if (shown) return ms;
    // Unseen, only the minutes matter: the time limit is reached at a whole elapsed minute.
    const ElapsedSpan e = ElapsedSinceStart();
    // At 20 seconds into the elapsed minute: 39 * 1000 + 752 = 39752 ms.
    return (59 - e.Seconds) * 1000 + ms;
}

void StatusLine() {
    LocalSnapshot snap = BeginStatusDraw();
    // Only a full redraw writes the fixed fields on the left; the time field on the right is
    // written on every call.
    if (Status.FullRedraw) {
        StatusWriter w(1);
        // A long name is cut so that the fields after it keep their columns.
        w.Write(" " + Caller.UserName.substr(0, 31), 15);
        w.PadTo(33, 15);
        w.Write("│ "_cp, 9);
        w.Write("ZAV Voting Door v" ZV_VERSION "ß "_cp, 14);
        w.Write("│"_cp, 9);
        w.Write(RateField(), 13);
        w.Write("│"_cp, 9);
        w.Write("F1", 10);
        w.Write("∙"_cp, 2);
        w.Write("Help", 10);
        w.Write("│  "_cp, 9);
        Status.FullRedraw = false;
    }

    ElapsedSpan e = ElapsedSinceStart();
    long left = MinutesRemaining(e);
    // The snapshot is restored and the window opened to every row before the time-up message goes
    // to row 24.
    if (left < 1) {
        EndStatusDraw(snap);
        Screen().SetWindow(1, LocalScreen::Rows);
        TimeUpEnd();
    }

    // The field counts the remaining time down as minutes and seconds: with 10 minutes left and 15
    // seconds into the elapsed minute it shows 9:45.
    long m = left - 1;
    int s = 60 - e.Seconds;
    // Right-aligns the minutes to end at column 76, with ':' at 77 and the seconds at 78 and 79.
    // Below 1000 a blank is written just before the field, so a digit left over when the count
    // shrinks (10 to 9) is wiped.
    int col = 77 - Digits(m);
    if (m < 1000) {
        StatusWriter blank(col - 1);
        blank.Write(" ", 11);
    }
    StatusWriter w(col);
    w.Write(std::to_string(m), 11);
    w.Write(":", 3);
    w.Write((s < 10 ? "0" : "") + std::to_string(s), 11);
    w.ClearToEnd();
    EndStatusDraw(snap);

    // The screen-off notice moves on every sixth second value, and NoticeSecond keeps two
    // refreshes within the same second from moving it twice.
    if (Cfg.LocalDisplayOff && s % 6 == 0 && s != Status.NoticeSecond) {
        Status.NoticeSecond = static_cast<std::uint8_t>(s);
        ScreenOffNotice();
    }
}

// Always draws the help. A second press only flags FullRedraw, so the next StatusLine writes the
// normal line over the help.
void ToggleStatusHelp() {
    LocalSnapshot snap = BeginStatusDraw();
    StatusWriter w(1);
    w.Write("  F1 ", 15);
    w.Write("Toggle ", 7);
    w.Write("│ "_cp, 9);
    w.Write("Alt", 15);
    w.Write("∙"_cp, 9);
    w.Write("C ", 15);
    w.Write("Chat ", 7);
    w.Write("│ "_cp, 9);
    w.Write("Alt", 15);
    w.Write("∙"_cp, 9);
    w.Write("T ", 15);
    w.Write("Twit ", 7);
    w.Write("│ "_cp, 9);
    w.Write("PgUp", 15);
    w.Write("/", 9);
    w.Write("PgDn ", 15);
    w.Write("±5 Min"_cp, 7);
    // Nothing of the normal line stays between the help and the time, which the next refresh
    // writes at once.
    w.ClearToEnd();
    EndStatusDraw(snap);
    if (!Status.HelpShown) {
        Status.HelpShown = true;
    } else {
        Status.HelpShown = false;
        Status.FullRedraw = true;
    }
}

// Writes straight onto row 1 of the local screen and then puts back the attribute and cursor.
void ShowFreeHeap() {
    LocalScreen& s = Screen();
    LocalSnapshot snap{s.CursorX(), s.CursorY(), s.Attribute()};
    std::string text = "Free space in heap: " + std::to_string(platform::FreeHeapBytes());
    s.PutText(1, 1, text, 15);
    s.SetAttribute(snap.Attr);
    s.GotoXY(snap.X, snap.Y);
}

void KickCaller() {
    BeginSessionEnd();
    EndMessageRow();
    ColourPrint(LangString(kStrSysopSentBack));
    // Time slices on either side of the 400 ms pause let the message go out before the local
    // screen is cleared.
    GiveTimeSlice(platform::MonotonicMs());
    Delay(400);
    GiveTimeSlice(platform::MonotonicMs());
    Screen().SetWindow(1, LocalScreen::Rows);
    Screen().ClearScreen();
}

void SysopChat() {
    Status.ChatActive = true;
    const int savedX = Screen().CursorX();
    const int savedY = Screen().CursorY();
    const std::uint8_t attr = Screen().Attribute();
    const int savedFg = attr % 16;
    const int savedBg = (attr / 16) & 7; // bit 7 is blink, not background
    In.ExtendedKey = false;

    Chat chat;
    chat.Sysop.FirstRow = chat.Sysop.Row = 3;
    chat.Sysop.Fg = 14;
    chat.Caller.FirstRow = chat.Caller.Row = 14;
    chat.Caller.Fg = 10;

    ChatHeader();
    DrawChatScreen(chat);

    while (true) {
        std::uint8_t key = GetKey();
        if (key == KeyEscape) break;
        bool fromCaller = In.KeyFromRemote;
        ChatSide& side = chat.Side(fromCaller);
        // The cursor is moved only when the typist changes or the cursor has left the side's
        // current row.
        if (fromCaller != chat.LastWasCaller || Screen().CursorY() != side.Row) {
            SetForeground(side.Fg);
            MoveCursor(side.Col, side.Row);
        }
        chat.LastWasCaller = fromCaller;

        if (key == 18) { // Ctrl-R
            ClearScreen();
            DrawTopBorder();
            DrawBottomBorder();
            ChatHeader();
            DrawChatScreen(chat);
        } else if (key == 23) { // Ctrl-W
            ChatClearSide(side);
        } else if (key >= 32 && key <= 254) {
            ChatPrintable(side, key);
        } else if (key == KeyBackspace) {
            ChatBackspace(side);
        } else if (key == KeyEnter) {
            ChatNewLine(side);
        }
    }

    // Clears rows 3 to 22, both chat halves and their dividers.
    MoveCursor(1, 3);
    for (int i = 0; i < 20; ++i)
        PutLine("\x1b[K");
    Status.ChatActive = false;
    MoveCursor(1, 24);
    ClearToEndOfLine();
    SetColour(savedFg, savedBg);
    MoveCursor(savedX, savedY);
}

void HandleSysopKey(std::uint8_t scan, std::uint8_t& key) {
    // Any key that is not a sysop key returns with key and ExtendedKey untouched.
    switch (scan) {
    case ScanF1:
    case ScanAltC:
    case ScanAltEquals:
    case ScanPgUp:
    case ScanPgDn:
    case ScanAltT:
        break;
    default:
        return;
    }
    In.ExtendedKey = false;
    key = 0;
    switch (scan) {
    case ScanF1:
        ToggleStatusHelp();
        break;
    case ScanAltC:
        // Alt-C during a chat is still consumed, but it starts no second chat.
        if (!Status.ChatActive) {
            SysopChat();
            key = KeyRedraw;
        }
        break;
    case ScanAltEquals:
        ShowFreeHeap();
        break;
    case ScanPgUp:
        AdjustTime(5);
        break;
    case ScanPgDn:
        AdjustTime(-5);
        break;
    case ScanAltT:
        KickCaller();
        WriteLog(LangString(kStrLogThrownOut));
        DoorExit();
    }
}

} // namespace zv
