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
#include "platform/version.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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

constexpr char kEsc = '\x1b';
// Longer than any sequence the door, its language files or display files send.
constexpr std::size_t kLongestSequence = 40;

// The SGR sequence `seq` ("\e[...m") with the normal colours made explicit after a reset.
// A sequence with other than digits and ";" (a private one) goes out as it is.
std::string CompletedSgr(const std::string& seq) {
    const std::string_view params = std::string_view(seq).substr(2, seq.size() - 3);
    if (params.find_first_not_of("0123456789;") != std::string_view::npos) return seq;
    std::vector<std::string> out;
    bool reset = false, fgSet = false, bgSet = false;
    std::size_t start = 0;
    // After 38 or 48 comes the colour's form (5: one index follows, 2: three values), then
    // those values: parameters passed over as they are.
    bool formNext = false;
    int valuesLeft = 0;
    while (start <= params.size()) {
        std::size_t end = params.find(';', start);
        if (end == std::string_view::npos) end = params.size();
        std::string p(params.substr(start, end - start));
        start = end + 1;
        if (formNext || valuesLeft > 0) {
            out.push_back(p);
            if (formNext)
                valuesLeft = p == "2" ? 3 : p == "5" ? 1 : 0;
            else
                --valuesLeft;
            formNext = false;
            continue;
        }
        const int v = p.size() > 3 ? -1 : p.empty() ? 0 : std::stoi(p);
        if (v == 0) {
            reset = true;
            fgSet = bgSet = false;
            p = "0";
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
            fgSet = true;
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
            bgSet = true;
        } else if (v == 39) {
            p = "37";
            fgSet = true;
        } else if (v == 49) {
            p = "40";
            bgSet = true;
        } else if (v == 38 || v == 48) {
            (v == 38 ? fgSet : bgSet) = true;
            formNext = true;
        }
        out.push_back(p);
    }
    if (reset && !fgSet) out.push_back("37");
    if (reset && !bgSet) out.push_back("40");
    std::string joined = "\x1b[";
    for (std::size_t i = 0; i < out.size(); ++i)
        joined += (i ? ";" : "") + out[i];
    return joined + "m";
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

void CompleteColours(std::string_view in, std::string& out) {
    std::string& seq = Out.CallerSequence;
    for (const char c : in) {
        const auto b = static_cast<std::uint8_t>(c);
        if (seq.empty()) {
            if (b == kEsc)
                seq.push_back(c);
            else
                out.push_back(c);
            continue;
        }
        if (b == kEsc) { // a sequence cut short by the next one goes out as it was
            out += seq;
            seq.assign(1, c);
            continue;
        }
        seq.push_back(c);
        if (seq.size() == 2) {
            if (b != '[') { // not a CSI sequence: nothing to complete
                out += seq;
                seq.clear();
            }
            continue;
        }
        if (b >= 0x40 && b <= 0x7E) {
            out += b == 'm' ? CompletedSgr(seq) : seq;
            seq.clear();
        } else if (b < 0x20 || b > 0x7E || seq.size() > kLongestSequence) {
            out += seq;
            seq.clear();
        }
    }
}

void SendToCaller(std::string_view s) {
    std::string out;
    CompleteColours(s, out);
    SendToCallerAsIs(out);
}

void SendToCallerAsIs(std::string_view s) {
    if (!CarrierPresent()) {
        // Once the session is ending, a caller who is gone simply gets nothing more.
        if (Door.Exiting) {
            Door.CarrierLostFlag = true;
            return;
        }
        CarrierLost();
    }
    if (!s.empty()) CommSendString(s);
}

void PutBytes(std::string_view s) {
    if (!Local()) {
        std::string out;
        CompleteColours(s, out);
        if (!out.empty()) CommSendString(out);
    }
    LocalCopy(s, false, true);
}

void PutChar(char c) {
    PutBytes(std::string_view(&c, 1));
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
    "ZAV Voting Door v" ZV_VERSION "ß ∙ AutoVote: every booth you missed."_cp;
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
    s.Write("ZAV-Vote v" ZV_VERSION "ß"_cp);
    s.GotoXY(x, y + 2);
    s.Write("Local screen mode turned off.");
    s.GotoXY(1, 1);
}

void SeedRandom(std::uint32_t seed) {
    gRandom.seed(seed);
}

// ZAVVOTE_RANDOM_SEED holding a number replaces the clock's seed, so that a test sees the
// same shimmer on every run.
void SeedRandomFromClock() {
    if (auto fixed = platform::GetEnv("ZAVVOTE_RANDOM_SEED"); fixed && !fixed->empty()) {
        char* end = nullptr;
        const unsigned long seed = std::strtoul(fixed->c_str(), &end, 10);
        if (*end == '\0') {
            SeedRandom(static_cast<std::uint32_t>(seed));
            return;
        }
    }
    SeedRandom(static_cast<std::uint32_t>(platform::SecondsSinceMidnight() * 100.0));
}

int RandomInt(int n) {
    if (n <= 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(gRandom);
}

} // namespace zv
