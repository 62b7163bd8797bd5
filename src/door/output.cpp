#include "door/output.h"

#include "comm/port_switch.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "localscreen/ansi_interpreter.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/state.h"
#include "platform/system.h"

#include <random>

namespace zv {

OutputState Out;

namespace {

std::mt19937 gRandom(1);

const bool kRegistered = platform::RegisterStateReset(&ResetOutputState);

constexpr std::size_t kMaxString = 255;

bool Local() {
    return Caller.LocalMode;
}
bool DisplayOff() {
    return Cfg.LocalDisplayOff;
}
bool CallerHasAnsi() {
    return Caller.GraphicsMode >= kGraphicsAnsi;
}

// PC text attribute (0..15, +128 blinks) to the door's colour model (bit 4 blinks).
std::uint8_t ModelFg(std::uint8_t pcFore) {
    return static_cast<std::uint8_t>((pcFore & 0x0F) | ((pcFore & 0x80) ? 0x10 : 0));
}
std::uint8_t PcFg(int attribute) {
    return static_cast<std::uint8_t>((attribute & 0x0F) | ((attribute & 0x10) ? 0x80 : 0));
}

void SetLocalFg(int attribute) {
    Out.LocalFg = PcFg(attribute);
    Screen().SetForeground(Out.LocalFg);
}
void SetLocalBg(int colour) {
    Out.LocalBg = static_cast<std::uint8_t>(colour);
    Screen().SetBackground(colour);
}

std::string FgCode(int attribute) {
    return std::to_string(30 + kAnsiPcColour[attribute & 7]);
}
std::string BgCode(int colour) {
    return std::to_string(40 + kAnsiPcColour[colour & 7]);
}

// The class of a foreground attribute: 0 normal, 1 bright, 2 blinking, 3 bright and
// blinking; -1 outside 0..31.
int ClassOf(int attribute) {
    return attribute < 0 || attribute > 31 ? -1 : attribute / 8;
}

struct Prefix {
    const char* Text;
    bool Reset; // the prefix resets the terminal: the background must be restored
};

// The shortest SGR prefix that takes the terminal from the current class to the new one.
Prefix PrefixFor(int newAttr, int currentAttr) {
    static constexpr Prefix kTable[4][4] = {
        // current: N, B, K, BK
        {{"", false}, {"0;", true}, {"0;", true}, {"0;", true}},      // new N
        {{"1;", false}, {"", false}, {"0;1;", true}, {"0;1;", true}}, // new B
        {{"5;", false}, {"0;5;", true}, {"", false}, {"0;5;", true}}, // new K
        {{"1;5;", false}, {"5;", false}, {"1;", false}, {"", false}}, // new BK
    };
    int from = ClassOf(currentAttr);
    if (from < 0) return {"", false};
    return kTable[ClassOf(newAttr)][from];
}

// The SGR sequence that takes the caller's terminal from CurrentFg to fg on background bg.
// The background goes with it when the prefix resets the terminal (unless it is 0) or, with
// bgChanged, because it differs from CurrentBg.
std::string SgrSequence(int fg, int bg, bool bgChanged) {
    if (fg == 7 && bg == 0) return "\x1b[0m";
    const Prefix p = PrefixFor(fg, Out.CurrentFg);
    std::string seq = "\x1b[" + std::string(p.Text) + FgCode(fg);
    if (p.Reset ? bg != 0 : bgChanged) seq += ";" + BgCode(bg);
    return seq + "m";
}

void TakeInterpreterColour(std::uint8_t fore, std::uint8_t back) {
    Out.LocalFg = fore;
    Out.LocalBg = back;
    Out.CurrentFg = ModelFg(fore);
    Out.CurrentBg = static_cast<std::uint8_t>(back & 7);
}

// Hands text to the local interpreter, taking its colour over after each SGR sequence only:
// plain text must not undo a colour set directly on the local screen.
void InterpretLocal(std::string_view text, bool byteEntry) {
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        const bool endsSgr = EndsColourSequence(b);
        std::uint8_t fore = 0, back = 0;
        if (byteEntry)
            InterpretByte(b, fore, back);
        else
            InterpretString(std::string_view(&c, 1), fore, back);
        if (endsSgr) TakeInterpreterColour(fore, back);
    }
}

// The local copy of a text: moved over while the display is off, through the interpreter
// with LocalAnsi, else written plain.
void LocalCopy(std::string_view text, bool lineEnd, bool byteEntry) {
    LocalScreen& s = Screen();
    if (DisplayOff()) {
        int lengthOnly = static_cast<int>(text.size()) - (lineEnd ? 2 : 0);
        if (lengthOnly < 0) lengthOnly = 0;
        int x = s.CursorX() + lengthOnly;
        if (x > LocalScreen::Cols) x = LocalScreen::Cols;
        if (lineEnd)
            s.GotoXY(1, s.CursorY() < s.WindowBottom() ? s.CursorY() + 1 : s.CursorY());
        else
            s.GotoXY(x, s.CursorY());
        return;
    }
    if (Out.LocalAnsi)
        InterpretLocal(text, byteEntry);
    else
        s.Write(text);
}

// In local mode nothing goes to a caller, but a hang-up of the session (or its console
// going away) is still noticed at the next output.
void CheckLocalHangup() {
    if (!Door.Exiting && !CarrierPresent()) CarrierLost();
}

void SendLine(std::string_view s) {
    if (!Local())
        SendToCaller(s);
    else
        CheckLocalHangup();
}

} // namespace

void ResetOutputState() {
    Out = OutputState{};
}

void SendToCaller(std::string_view s) {
    if (!CarrierPresent()) {
        // Once the session is ending, a caller who is gone simply gets nothing more.
        if (Door.Exiting) {
            Door.CarrierLostFlag = true;
            return;
        }
        CarrierLost();
    }
    CommSendString(s);
}

void PutChar(char c) {
    if (!Local()) CommSend(static_cast<std::uint8_t>(c));
    LocalCopy(std::string_view(&c, 1), false, true);
}

void PutString(std::string_view s) {
    if (s.size() > kMaxString) s = s.substr(0, kMaxString);
    SendLine(s);
    LocalCopy(s, false, false);
}

void PutLine(std::string_view s) {
    std::string line(s.substr(0, std::min(s.size(), kMaxString)));
    line += "\r\n";
    if (line.size() > kMaxString) line.resize(kMaxString);
    SendLine(line);
    if (DisplayOff())
        LocalCopy("\r\n", true, false);
    else
        LocalCopy(line, false, false);
}

void ClearScreen() {
    SendLine("\x1b[2J");
    if (DisplayOff()) {
        SetLocalFg(15);
        SetLocalBg(0);
    }
    Screen().ClearWindow();
    if (DisplayOff()) ScreenOffNotice();
}

void ClearToEndOfLine() {
    SendLine("\x1b[K");
    Screen().ClearToEndOfLine();
}

void MoveCursor(int column, int row) {
    Screen().GotoXY(column, row);
    if (!Local())
        SendToCaller("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f");
    else
        CheckLocalHangup();
}

void CursorRight(int n) {
    if (n <= 0) return;
    if (n > 255) n = 255;
    if (!CallerHasAnsi()) {
        for (int i = 0; i < n; ++i)
            PutChar(' ');
        return;
    }
    PutString("\x1b[" + std::to_string(n) + "C");
}

void SetForeground(int c) {
    if (c < 0 || c > 31 || c == Out.CurrentFg) return;
    if (!DisplayOff()) SetLocalFg(c);
    if (!Local()) SendToCaller(SgrSequence(c, Out.CurrentBg, false));
    Out.CurrentFg = static_cast<std::uint8_t>(c);
}

void SetBackground(int b) {
    if (b < 0 || b > 7 || b == Out.CurrentBg) return;
    if (!DisplayOff()) SetLocalBg(b);
    Out.CurrentBg = static_cast<std::uint8_t>(b);
    if (!Local())
        SendToCaller(Out.CurrentFg == 7 && b == 0 ? "\x1b[0m" : "\x1b[" + BgCode(b) + "m");
}

void SetColour(int c, int b) {
    if (c < 0 || c > 31 || b < 0 || b > 7) return;
    if (c == Out.CurrentFg && b == Out.CurrentBg) return;
    if (c == Out.CurrentFg) return SetBackground(b);
    if (b == Out.CurrentBg) return SetForeground(c);
    if (!DisplayOff()) {
        SetLocalFg(c);
        SetLocalBg(b);
    }
    if (!Local()) SendToCaller(SgrSequence(c, b, true));
    Out.CurrentFg = static_cast<std::uint8_t>(c);
    Out.CurrentBg = static_cast<std::uint8_t>(b);
}

int ClassColour(std::uint8_t ch) {
    if (ch == ' ' || ch == '\n' || ch == '\r') return -1;
    if (ch >= 'A' && ch <= 'Z') return Cfg.ColourUpper;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 129 && ch <= 141) || (ch >= 147 && ch <= 152) ||
        (ch >= 160 && ch <= 164))
        return Cfg.ColourLower;
    if (ch >= '0' && ch <= '9') return Cfg.ColourDigit;
    if ((ch >= 33 && ch <= 47) || (ch >= 58 && ch <= 64) || (ch >= 91 && ch <= 96) ||
        (ch >= 123 && ch <= 126) || ch == 168 || ch == 173)
        return Cfg.ColourPunct;
    return Cfg.ColourOther;
}

void ColourPrint(std::string_view s) {
    if (!CallerHasAnsi()) {
        PutString(s);
        return;
    }
    SetBackground(0);
    for (char c : s) {
        int colour = ClassColour(static_cast<std::uint8_t>(c));
        if (colour >= 0 && colour != Out.CurrentFg) SetForeground(colour);
        PutChar(c);
    }
}

void ShimmerPrint(std::string_view s) {
    const int frame = Cfg.ColourFrame;
    SetColour(frame, 0);
    for (char c : s) {
        if (c != ' ' && RandomInt(4) != 0) {
            int colour;
            if (Cfg.FrameShimmer) {
                int r = RandomInt(5);
                colour = r <= 1 ? frame + 8 : r <= 3 ? frame : 8;
            } else {
                int r = RandomInt(2);
                colour = r == 1 ? Out.CurrentFg : Out.CurrentFg != frame + 8 ? frame + 8 : frame;
            }
            if (colour != Out.CurrentFg) SetForeground(colour);
        }
        PutString(std::string_view(&c, 1));
    }
}

std::string BracketPair() {
    return std::string{static_cast<char>(Cfg.BracketLeft), ' ',
                       static_cast<char>(Cfg.BracketRight)};
}

std::string WideBracketPair() {
    return std::string{static_cast<char>(Cfg.BracketLeft), ' ', ' ', ' ',
                       static_cast<char>(Cfg.BracketRight)};
}

namespace {

// The title line of the automatic run modes: 58 characters.
constexpr std::string_view kTitleLine =
    "ZAV Voting Door v0.30ß ∙ AutoVote: every booth you missed."_cp;
static_assert(kTitleLine.size() == 58);

// One border row: four cells, 19 times, and the first cell again to close it. Each cell
// carries its colour in front; the row goes out group by group to stay within a string's 255
// bytes.
void PutBorderRow(std::string_view first, std::string_view third) {
    const std::string_view square = "■"_cp;
    std::string group;
    group.append("\x1b[0;34m").append(first);
    group.append("\x1b[1m").append(square);
    group.append("\x1b[36m").append(third);
    group.append("\x1b[34m").append(square);
    for (int i = 0; i < 19; ++i)
        PutString(group);
    PutString(std::string("\x1b[0;34m").append(first));
}

} // namespace

void DrawTopBorder() {
    PutString("\x1b[0;34m");
    ClearScreen();
    if (Cfg.RunMode != kRunInteractive) {
        CursorRight(11);
        ColourPrint(kTitleLine);
    }
    PutLine("");
    PutString(" ");
    PutBorderRow("▄"_cp, "▀"_cp);
}

void DrawBottomBorder() {
    PutString("\x1b[23;2H");
    PutBorderRow("▀"_cp, "▄"_cp);
    Out.CurrentFg = 1;
    Out.BottomBorderDrawn = true;
}

void ScreenOffNotice() {
    SeedRandomFromClock();
    LocalScreen& s = Screen();
    SetLocalFg(1 + RandomInt(15));
    SetLocalBg(0);
    s.ClearWindow();
    int x = 1 + RandomInt(52);
    int y = 1 + RandomInt(22);
    s.GotoXY(x + 7, y);
    s.Write("ZAV-Vote v0.30ß"_cp);
    s.GotoXY(x, y + 2);
    s.Write("Local screen mode turned off.");
    s.GotoXY(1, 1);
}

void SeedRandom(std::uint32_t seed) {
    gRandom.seed(seed);
}

void SeedRandomFromClock() {
    SeedRandom(static_cast<std::uint32_t>(platform::SecondsSinceMidnight() * 100.0));
}

int RandomInt(int n) {
    if (n <= 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(gRandom);
}

} // namespace zv
