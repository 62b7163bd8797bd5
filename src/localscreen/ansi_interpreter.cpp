/*
 * Bytes reach Interpret one at a time. Outside an escape they are drawn on Screen(); after ESC and
 * "[" they are collected in Ansi.EscText until a terminator byte arrives, and RunSequence then
 * dispatches on that final byte. Colour sequences update Ansi's bold, blink and colour fields and
 * set the screen's colours from them. All state lives in the global Ansi, so a sequence split
 * across calls continues where it stopped.
 */
#include "localscreen/ansi_interpreter.h"

#include "localscreen/local_screen.h"
#include "platform/state.h"

namespace zv {

AnsiState Ansi;

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetAnsiState);

// The two sets differ only in "n"; a final byte that RunSequence has no case for reaches its
// default branch.
constexpr std::string_view kByteTerminators = "ABCDHJKfkmnsu\x0e";
constexpr std::string_view kStringTerminators = "ABCDHJKfkmsu\x0e";

// Per-sequence flags of a colour sequence.
struct ColourFlags {
    // ForeSeen and ForeSet are both set only by 30-37; AnyAttr is set by every recognised
    // parameter except 1.
    bool ResetSeen = false, AnyAttr = false, ForeSeen = false, ForeSet = false, BackSet = false;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a parameter of one or two digits at text[pos]; -1 (and pos unchanged) when the
// parameter does not start with a digit.
int ReadParameter(const std::string& text, std::size_t& pos) {
    if (pos >= text.size() || !IsDigit(text[pos])) return -1;
    int v = text[pos++] - '0';
    // A third digit is left unread: "123" gives 12 and leaves pos on the "3", which the colour
    // loop then steps over.
    if (pos < text.size() && IsDigit(text[pos])) v = v * 10 + (text[pos++] - '0');
    return v;
}

void SetFore(std::uint8_t fore) {
    Ansi.CurFore = fore;
    Screen().SetForeground(fore);
}

void SetBack(std::uint8_t back) {
    Ansi.CurBack = back;
    Screen().SetBackground(back);
}

std::uint8_t Normal() {
    return kAnsiPcColour[Ansi.ForeIndex & 7];
}
// Adding 8 sets the PC intensity bit, so ANSI red (1) is PC colour 4 when normal and 12 when
// bright.
std::uint8_t Bright() {
    return static_cast<std::uint8_t>(Normal() + 8);
}

void ApplyAttribute(int a, ColourFlags& f) {
    if (a == 0) {
        f.AnyAttr = f.ResetSeen = true;
        Ansi.Bold = Ansi.Blink = false;
    } else if (a == 1) {
        Ansi.Bold = true;
    } else if (a == 2) {
        Screen().ClearWindow();
        f.AnyAttr = true;
    } else if (a == 5) {
        Ansi.Blink = true;
        f.AnyAttr = true;
    } else if (a >= 30 && a <= 37) {
        f.AnyAttr = f.ForeSeen = f.ForeSet = true;
        Ansi.ForeIndex = static_cast<std::uint8_t>(a - 30);
        // The foreground is computed when the parameter is read, so ESC[1;31m gives bright red,
        // 12.
        SetFore(
            static_cast<std::uint8_t>((Ansi.Bold ? Bright() : Normal()) + (Ansi.Blink ? 128 : 0)));
    } else if (a >= 40 && a <= 47) {
        f.AnyAttr = f.BackSet = true;
        SetBack(kAnsiPcColour[static_cast<std::size_t>(a - 40)]);
    }
}

void RunColourSequence(const std::string& text) {
    ColourFlags f;
    std::size_t pos = 1;
    while (pos < text.size()) {
        int a = ReadParameter(text, pos);
        if (a >= 0) ApplyAttribute(a, f);
        ++pos; // the separator after a parameter, or a byte that starts none
    }
    // A reset is settled after the loop. For ESC[0;1m, 0 clears bold and 1 sets it again; the
    // first test restores colours 7 on 0, and the bold test then gives 15.
    if (f.ResetSeen) {
        if (!f.ForeSet && !f.BackSet) {
            Ansi.ForeIndex = 7;
            SetFore(7);
            SetBack(0);
        }
        if (f.BackSet && !f.ForeSet) {
            Ansi.ForeIndex = 7;
            SetFore(7);
        }
        if (Ansi.Bold && !f.ForeSet) SetFore(Bright());
        if (Ansi.Blink && !f.ForeSet) SetFore(Normal() + 128);
        if (Ansi.Blink && Ansi.Bold && !f.ForeSet) SetFore(Bright() + 128);
        if (f.ForeSet && !f.BackSet) SetBack(0);
    }
    // A sequence that sets nothing but bold, such as ESC[1m, makes the current foreground bright.
    if (!f.AnyAttr) SetFore(Bright());
    if (Ansi.Bold && !f.ForeSeen) SetFore(Bright());
    if (Ansi.Blink && Ansi.Bold) SetFore(Bright() + 128);
    if (Ansi.Blink && !Ansi.Bold) SetFore(Normal() + 128);
}

// A count for the relative moves: the parameter, or 1 when it is missing.
int MoveCount(const std::string& text) {
    std::size_t pos = 1;
    int n = ReadParameter(text, pos);
    return n < 0 ? 1 : n;
}

void RunSequence(const std::string& text) {
    LocalScreen& s = Screen();
    const char final = text.back();
    switch (final) {
    case 'K':
    case 'k':
        s.ClearToEndOfLine();
        break;
    case 's':
        Ansi.SavedX = static_cast<std::uint8_t>(s.CursorX());
        Ansi.SavedY = static_cast<std::uint8_t>(s.CursorY());
        break;
    case 'u':
        s.GotoXY(Ansi.SavedX, Ansi.SavedY);
        break;
    case 'm':
    // ESC[2J takes this path because parameter 2 is the one that clears the window.
    case 'J':
        RunColourSequence(text);
        break;
    case 'C':
        // A relative move that would leave the screen is dropped whole rather than clamped.
        if (int n = MoveCount(text); s.CursorX() + n <= LocalScreen::Cols)
            s.GotoXY(s.CursorX() + n, s.CursorY());
        break;
    case 'D':
        if (int n = MoveCount(text); s.CursorX() - n >= 1) s.GotoXY(s.CursorX() - n, s.CursorY());
        break;
    case 'A':
        if (int n = MoveCount(text); s.CursorY() - n >= 1) s.GotoXY(s.CursorX(), s.CursorY() - n);
        break;
    case 'B':
        if (int n = MoveCount(text); s.CursorY() + n <= LocalScreen::Rows)
            s.GotoXY(s.CursorX(), s.CursorY() + n);
        break;
    case 'H':
    case 'f': {
        // Row comes first and column second, and a missing one counts as 1, so ESC[;5H goes to
        // column 5 of row 1.
        std::size_t pos = 1;
        int row = ReadParameter(text, pos);
        ++pos; // the separator
        int col = ReadParameter(text, pos);
        s.GotoXY(col < 0 ? 1 : col, row < 0 ? 1 : row);
        break;
    }
    // Other finals, such as "n" from InterpretByte, are drawn as their collected text followed by
    // a line end.
    default:
        s.Write(text);
        s.Write("\r\n");
        break;
    }
}

void Interpret(std::uint8_t ch, std::string_view terminators) {
    (void)kRegistered;
    LocalScreen& s = Screen();
    // Form feed, tab and ESC are acted on before the escape check, so they take effect even in the
    // middle of a sequence.
    if (ch == 12) {
        s.ClearWindow();
        return;
    }
    // Writes at least one space, then more until the cursor column is a multiple of 8.
    if (ch == 9) {
        s.WriteChar(' ');
        while (s.CursorX() % 8 != 0)
            s.WriteChar(' ');
        return;
    }
    if (ch == 27) {
        Ansi.InEscape = true;
        Ansi.JustAfterEsc = true;
        return;
    }
    if (!Ansi.InEscape) {
        s.WriteChar(ch);
        return;
    }
    if (Ansi.JustAfterEsc && ch != '[') {
        // Not a sequence after all: show the ESC and drop this byte.
        Ansi.Bold = Ansi.Blink = false;
        Ansi.InEscape = Ansi.JustAfterEsc = false;
        Ansi.EscText.clear();
        s.PutGlyph(27);
        return;
    }
    Ansi.JustAfterEsc = false;
    const bool terminates = terminators.find(static_cast<char>(ch)) != std::string_view::npos;
    // Bytes after the 255th are dropped unless they terminate the sequence.
    if (Ansi.EscText.size() < kEscTextCapacity)
        Ansi.EscText.push_back(static_cast<char>(ch));
    else if (terminates)
        Ansi.EscText.back() = static_cast<char>(ch); // a full text still ends in its final
    // A carriage return leaves escape mode without running the sequence.
    if (ch == 13) {
        Ansi.InEscape = false;
    } else if (terminates) {
        Ansi.InEscape = false;
        RunSequence(Ansi.EscText);
        Ansi.EscText.clear();
    }
}

} // namespace

void InterpretByte(std::uint8_t ch, std::uint8_t& fore, std::uint8_t& back) {
    Interpret(ch, kByteTerminators);
    fore = Ansi.CurFore;
    back = Ansi.CurBack;
}

void InterpretString(std::string_view s, std::uint8_t& fore, std::uint8_t& back) {
    for (char c : s)
        Interpret(static_cast<std::uint8_t>(c), kStringTerminators);
    fore = Ansi.CurFore;
    back = Ansi.CurBack;
}

bool EndsColourSequence(std::uint8_t ch) {
    // After ESC only "[" goes on; anything else ends the escape without running it.
    return Ansi.InEscape && !Ansi.JustAfterEsc && ch == 'm';
}

// Colours and the saved cursor position are left as they are.
void ResetInterpreter() {
    Ansi.InEscape = false;
    Ansi.EscText.clear();
    Ansi.Bold = false;
    Ansi.Blink = false;
}

void ResetAnsiState() {
    Ansi = AnsiState{};
}

} // namespace zv
