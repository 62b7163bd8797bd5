#include "localscreen/console.h"

#include "localscreen/ansi_interpreter.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/terminal.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

namespace zv {
namespace {

// What the sysop's terminal is left with: colours reset, cursor shown.
constexpr std::string_view kFarewell = "\x1b[0m\x1b[?25h";

struct ConsoleState {
    int InFd = -1;
    int OutFd = -1;
    int RawFd = -1;    // the descriptor put in raw mode, restored at the end
    int OpenedFd = -1; // opened from ZAVVOTE_CONSOLE, closed again at the end
    bool Open = false;
    bool Lost = false; // the terminal was there and has gone (closed, hung up, failed)
    // What the terminal shows; nullopt until the first present draws everything.
    std::optional<std::array<Cell, LocalScreen::Cols * LocalScreen::Rows>> Shown;
    int ShownX = 0, ShownY = 0; // 0 = unknown
    bool ShownCursorVisible = true;
    int ShownAttr = -1;
    std::uint64_t ShownGeneration = ~std::uint64_t{0};
    std::uint64_t ShownBells = 0;
    // The terminal's size, and the screen row shown on its first row (1 on a console of 24
    // rows, whose view starts at the screen's row 2).
    int TermCols = LocalScreen::Cols;
    int TermRows = LocalScreen::Rows;
    int Offset = 0;
    bool NoticeShown = false;
    std::string Pending; // key bytes not yet decoded
    std::int64_t LastByteMs = 0;
    std::deque<ConsoleKey> Keys;
};

ConsoleState gConsole;

void ResetConsoleKeys() {
    ConsoleClearKeys();
    gConsole.Lost = false;
}
const bool kRegistered = platform::RegisterStateReset(&ResetConsoleKeys);

void AppendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

void AppendSgr(std::string& out, std::uint8_t attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    out += "\x1b[0;";
    AppendNumber(out, (fg & 8 ? 90 : 30) + kAnsiPcColour[fg & 7]);
    out += ';';
    AppendNumber(out, 40 + kAnsiPcColour[bg]);
    if (attr & 0x80) out += ";5";
    out += 'm';
}

void AppendMove(std::string& out, int col, int row) {
    out += "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, col);
    out += 'H';
}

// The smallest console the door's screens fit: row 1 stays empty on them, so 24 rows show
// rows 2-25 with the status line.
constexpr int kLeastCols = LocalScreen::Cols;
constexpr int kLeastRows = LocalScreen::Rows - 1;

bool TooSmall() {
    return gConsole.TermCols < kLeastCols || gConsole.TermRows < kLeastRows;
}

// Terminal rows the screen is shown on.
int VisibleRows() {
    if (TooSmall()) return gConsole.TermRows;
    return gConsole.TermRows >= LocalScreen::Rows ? LocalScreen::Rows : kLeastRows;
}

// Asks the terminal its size; true when it changed. Unknown stays as it was (80 x 25 at first).
bool QuerySize() {
    int cols = 0, rows = 0;
    if (!platform::TerminalSize(gConsole.OutFd, cols, rows) || rows <= 0) return false;
    if (cols == gConsole.TermCols && rows == gConsole.TermRows) return false;
    gConsole.TermCols = cols;
    gConsole.TermRows = rows;
    return true;
}

// Everything the terminal shows is forgotten: the next present clears it and draws it whole.
void ForgetShown() {
    gConsole.Shown.reset();
    gConsole.ShownX = gConsole.ShownY = 0;
    gConsole.ShownAttr = -1;
    gConsole.NoticeShown = false;
}

// The line shown instead of the screen on a console too small for it, centred.
std::string SizeNotice() {
    const std::string need = std::to_string(kLeastCols) + " x " + std::to_string(kLeastRows);
    std::string text = "Console too small: ZAV-Vote needs " + need + " (now " +
                       std::to_string(gConsole.TermCols) + " x " +
                       std::to_string(gConsole.TermRows) + ")";
    if (static_cast<int>(text.size()) > gConsole.TermCols) text = "ZAV-Vote needs " + need;
    if (static_cast<int>(text.size()) > gConsole.TermCols)
        text.resize(static_cast<std::size_t>(std::max(gConsole.TermCols, 1)));
    std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
    AppendMove(out, std::max(1, (gConsole.TermCols - static_cast<int>(text.size())) / 2 + 1),
               std::max(1, (gConsole.TermRows + 1) / 2));
    out += text;
    return out;
}

void Write(std::string_view data) {
    if (gConsole.OutFd < 0) return;
    if (!platform::TerminalWriteAll(gConsole.OutFd, data)) {
        // The terminal went away: carry on headless.
        gConsole.OutFd = -1;
        gConsole.InFd = -1;
        gConsole.Lost = true;
    }
}

void RestoreHook() {
    ConsoleClose();
}

// Reads what the terminal has sent and decodes the complete keys.
void Pump() {
    if (gConsole.InFd >= 0) {
        char buf[256];
        for (;;) {
            long n = platform::TerminalReadNow(gConsole.InFd, buf, sizeof buf);
            if (n < 0) {
                gConsole.InFd = -1; // no more keys from a closed terminal
                gConsole.Lost = true;
                break;
            }
            if (n == 0) break;
            gConsole.Pending.append(buf, static_cast<std::size_t>(n));
            gConsole.LastByteMs = platform::MonotonicMs();
            if (gConsole.Pending.size() > 4096) break;
        }
    }
    while (!gConsole.Pending.empty()) {
        bool final =
            gConsole.InFd < 0 || platform::MonotonicMs() - gConsole.LastByteMs >= kEscPauseMs;
        DecodedKey d = DecodeConsoleKey(gConsole.Pending, final);
        if (d.Used == 0) break;
        gConsole.Pending.erase(0, d.Used);
        if (d.HasKey) gConsole.Keys.push_back(d.Key);
    }
}

// ---- key decoder ----

DecodedKey Scan(std::size_t used, std::uint8_t scan) {
    return {used, scan != 0, {0, scan}};
}

DecodedKey Char(std::size_t used, std::uint8_t ch) {
    return {used, true, {ch, 0}};
}

// Alt + a character typed as ESC + character, with the PC's scan codes.
std::uint8_t AltScan(unsigned char c) {
    static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint8_t kFirst[] = {16, 30, 44};
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    for (int r = 0; r < 3; ++r) {
        auto p = kRows[r].find(static_cast<char>(c));
        if (p != std::string_view::npos) return static_cast<std::uint8_t>(kFirst[r] + p);
    }
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
    switch (c) {
    case '0':
        return 129;
    case '-':
        return 130;
    case '=':
        return 131;
    case '[':
        return 26;
    case ']':
        return 27;
    case ';':
        return 39;
    case '\'':
        return 40;
    case '`':
        return 41;
    case '\\':
        return 43;
    case ',':
        return 51;
    case '.':
        return 52;
    case '/':
        return 53;
    case '\r':
        return 28;
    case 8:
    case 127:
        return 14;
    default:
        return 0;
    }
}

// The key of a final letter, shared by the CSI and SS3 forms.
std::uint8_t LetterKey(char final) {
    switch (final) {
    case 'A':
        return ScanUp;
    case 'B':
        return ScanDown;
    case 'C':
        return ScanRight;
    case 'D':
        return ScanLeft;
    case 'H':
        return ScanHome;
    case 'F':
        return ScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return static_cast<std::uint8_t>(ScanF1 + (final - 'P'));
    case 'Z':
        return ScanShiftTab;
    default:
        return 0;
    }
}

// The key of ESC [ n ~.
std::uint8_t TildeKey(int n) {
    switch (n) {
    case 1:
    case 7:
        return ScanHome;
    case 2:
        return ScanInsert;
    case 3:
        return ScanDelete;
    case 4:
    case 8:
        return ScanEnd;
    case 5:
        return ScanPgUp;
    case 6:
        return ScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return static_cast<std::uint8_t>(ScanF1 + (n - 11)); // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return static_cast<std::uint8_t>(ScanF1 + 5 + (n - 17)); // F6-F10
    case 23:
        return ScanF11;
    case 24:
        return ScanF12;
    default:
        return 0;
    }
}

constexpr std::size_t kLongestSequence = 32;

DecodedKey DecodeCsi(std::string_view b, bool final) {
    // b starts with ESC [.
    if (b.size() >= 3 && b[2] == '[') {
        // The Linux console's F1-F5: ESC [ [ A..E.
        if (b.size() < 4) return final ? Scan(3, 0) : DecodedKey{};
        char c = b[3];
        return Scan(4, (c >= 'A' && c <= 'E') ? static_cast<std::uint8_t>(ScanF1 + (c - 'A')) : 0);
    }
    std::size_t i = 2;
    int params[4] = {-1, -1, -1, -1};
    int count = 0;
    while (i < b.size()) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            int& p = params[count - 1];
            if (p < 0) p = 0;
            if (p < 10000) p = p * 10 + (c - '0');
        } else if (c == ';') {
            if (count == 0) count = 1;
            if (count < 4) ++count;
        } else if (c >= 0x40 && c <= 0x7E) {
            std::size_t used = i + 1;
            if (c == '~') return Scan(used, TildeKey(params[0]));
            // Modifiers (ESC [ 1 ; 5 A) give the plain key. A report with a first parameter
            // other than 1 (the cursor position, ESC [ 12 ; 40 R) is no key.
            if (params[0] > 1) return Scan(used, 0);
            return Scan(used, LetterKey(static_cast<char>(c)));
        } else if (c < 0x20 || c > 0x3F) {
            // Not part of a sequence: drop what came so far and decode this byte afresh.
            return Scan(i, 0);
        }
        if (++i > kLongestSequence) return Scan(i, 0);
    }
    return final ? Scan(b.size(), 0) : DecodedKey{};
}

DecodedKey DecodeEscape(std::string_view b, bool final) {
    if (b.size() == 1) return final ? Char(1, 27) : DecodedKey{};
    unsigned char c = static_cast<unsigned char>(b[1]);
    if (c == '[') {
        if (b.size() == 2 && final) return Scan(2, AltScan('['));
        return DecodeCsi(b, final);
    }
    if (c == 'O') {
        if (b.size() == 2) return final ? Scan(2, AltScan('o')) : DecodedKey{};
        unsigned char f = static_cast<unsigned char>(b[2]);
        if (f == 'M') return Char(3, 13); // keypad Enter
        return Scan(3, LetterKey(static_cast<char>(f)));
    }
    if (c == 27) return Char(1, 27); // ESC ESC: the first is a key of its own
    if (std::uint8_t scan = AltScan(c)) return Scan(2, scan);
    return Char(1, 27); // ESC and a key without an Alt form: both as typed
}

} // namespace

DecodedKey DecodeConsoleKey(std::string_view b, bool final) {
    if (b.empty()) return {};
    unsigned char c = static_cast<unsigned char>(b[0]);
    if (c == 27) return DecodeEscape(b, final);
    if (c == 127) return Char(1, 8); // the Backspace key of most terminals
    if (c < 0x80) return Char(1, c);
    // UTF-8: the character's CP437 byte, when CP437 has one.
    std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (need == 1 || c >= 0xF8) return Scan(1, 0); // a stray continuation byte
    for (std::size_t k = 1; k < need; ++k) {
        if (k >= b.size()) return final ? Scan(k, 0) : DecodedKey{};
        if ((static_cast<unsigned char>(b[k]) & 0xC0) != 0x80) return Scan(k, 0);
    }
    std::size_t i = 0;
    char32_t cp = DecodeUtf8(b.substr(0, need), i);
    int cp437 = cp >= 0x80 ? UnicodeToCp437(cp) : -1;
    if (cp437 < 0) return Scan(need, 0);
    return Char(need, static_cast<std::uint8_t>(cp437));
}

void ConsoleOpen(int inFd, int outFd) {
    ConsoleClose();
    // Keys already queued (pushed by a test, or typed before a reopen) stay queued.
    std::deque<ConsoleKey> keys = std::move(gConsole.Keys);
    gConsole = ConsoleState{};
    gConsole.Keys = std::move(keys);
    gConsole.Open = true;
    if (outFd < 0 || !platform::FdIsTty(outFd)) return; // headless
    gConsole.InFd = inFd;
    gConsole.OutFd = outFd;
    // Input and output are one terminal: its line discipline is switched once, through the
    // descriptor the keys come from (twice would save the raw modes as the ones to restore).
    gConsole.RawFd = platform::FdIsTty(inFd) ? inFd : outFd;
    platform::TerminalEnterRaw(gConsole.RawFd);
    QuerySize();
    platform::TerminalGuardFatalSignals(outFd, kFarewell);
    platform::InstallExitHook(&RestoreHook);
    Write("\x1b[0m\x1b[2J");
}

void ConsoleOpenForSession(bool callerOnStdio) {
    if (!callerOnStdio) {
        if (platform::FdIsTty(0)) {
            ConsoleOpen(0, platform::FdIsTty(1) ? 1 : 0);
            return;
        }
        ConsoleOpen(-1, -1);
        return;
    }
    if (auto dev = platform::GetEnv("ZAVVOTE_CONSOLE"); dev && !dev->empty()) {
        int fd = platform::OpenTerminalDevice(*dev);
        if (fd >= 0) {
            ConsoleOpen(fd, fd);
            gConsole.OpenedFd = fd;
            return;
        }
    }
    ConsoleOpen(-1, -1);
}

void ConsoleClose() {
    if (!gConsole.Open) return;
    if (gConsole.OutFd >= 0) {
        ConsolePresent();
        // The shell goes on below what the door drew.
        std::string tail(kFarewell);
        const int rows = VisibleRows();
        AppendMove(tail, 1, gConsole.TermRows > rows ? rows + 1 : rows);
        if (gConsole.TermRows <= rows) tail += "\r\n";
        Write(tail);
    }
    platform::TerminalRestore(gConsole.RawFd);
    platform::CloseDescriptor(gConsole.OpenedFd);
    gConsole.Open = false;
    gConsole.InFd = gConsole.OutFd = gConsole.RawFd = gConsole.OpenedFd = -1;
}

bool ConsoleIsHeadless() {
    return gConsole.OutFd < 0;
}

void ConsolePresent() {
    if (gConsole.OutFd < 0) return;
    const LocalScreen& s = Screen();
    const bool signalled = platform::TakeResizeSignal();
    if (!signalled && s.Generation() == gConsole.ShownGeneration &&
        s.Bells() == gConsole.ShownBells)
        return;
    (void)kRegistered;
    // The size is asked on SIGWINCH and whenever there is something to draw: a console named
    // by ZAVVOTE_CONSOLE is not the door's controlling terminal and gets no SIGWINCH.
    if (QuerySize()) ForgetShown();
    std::string out;
    if (TooSmall()) {
        if (!gConsole.NoticeShown) {
            out = SizeNotice();
            gConsole.NoticeShown = true;
            gConsole.ShownCursorVisible = false;
        }
    } else {
        // On 24 rows the view starts at row 2, and at row 1 while the cursor is there (a text
        // file or a notice written on the first row).
        const int rows = VisibleRows();
        const int offset = rows == LocalScreen::Rows || s.CursorY() == 1 ? 0 : 1;
        if (offset != gConsole.Offset) {
            gConsole.Offset = offset;
            gConsole.Shown.reset();
        }
        const bool full = !gConsole.Shown;
        if (full) {
            gConsole.Shown.emplace();
            out += "\x1b[0m\x1b[2J";
            gConsole.ShownX = gConsole.ShownY = 0;
            gConsole.ShownAttr = -1;
        }
        auto& shown = *gConsole.Shown;
        bool cursorHidden = false;
        for (int y = 1; y <= rows; ++y) {
            const int row = y + offset;
            for (int col = 1; col <= LocalScreen::Cols; ++col) {
                const Cell& c = s.At(col, row);
                Cell& was =
                    shown[static_cast<std::size_t>((row - 1) * LocalScreen::Cols + col - 1)];
                if (!full && c == was) continue;
                if (!cursorHidden) {
                    out += "\x1b[?25l"; // no flicker of the cursor across the screen
                    cursorHidden = true;
                    gConsole.ShownCursorVisible = false;
                }
                if (gConsole.ShownX != col || gConsole.ShownY != y) AppendMove(out, col, y);
                if (gConsole.ShownAttr != c.Attr) {
                    AppendSgr(out, c.Attr);
                    gConsole.ShownAttr = c.Attr;
                }
                AppendCp437AsUtf8(out, c.Ch);
                was = c;
                gConsole.ShownY = y;
                // After the last column the terminal's cursor position is uncertain.
                gConsole.ShownX = col < LocalScreen::Cols ? col + 1 : 0;
            }
        }
        const int cursorY = std::clamp(s.CursorY() - offset, 1, rows);
        if (gConsole.ShownX != s.CursorX() || gConsole.ShownY != cursorY) {
            AppendMove(out, s.CursorX(), cursorY);
            gConsole.ShownX = s.CursorX();
            gConsole.ShownY = cursorY;
        }
        if (s.CursorVisible() != gConsole.ShownCursorVisible || cursorHidden) {
            out += s.CursorVisible() ? "\x1b[?25h" : "\x1b[?25l";
            gConsole.ShownCursorVisible = s.CursorVisible();
        }
    }
    for (std::uint64_t b = gConsole.ShownBells; b < s.Bells() && b < gConsole.ShownBells + 3; ++b)
        out += '\a';
    gConsole.ShownBells = s.Bells();
    gConsole.ShownGeneration = s.Generation();
    Write(out);
}

bool ConsoleKeyAvailable() {
    Pump();
    return !gConsole.Keys.empty();
}

ConsoleKey ConsoleReadKey() {
    Pump();
    if (gConsole.Keys.empty()) return {};
    ConsoleKey k = gConsole.Keys.front();
    gConsole.Keys.pop_front();
    return k;
}

int ConsoleInputFd() {
    return gConsole.InFd;
}

int ConsoleMsUntilKeyDecode() {
    if (gConsole.Pending.empty()) return -1;
    if (gConsole.InFd < 0) return 0;
    const std::int64_t left = gConsole.LastByteMs + kEscPauseMs - platform::MonotonicMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool ConsoleKeyQueued(std::uint8_t scan) {
    Pump();
    for (const ConsoleKey& k : gConsole.Keys)
        if (k.Ch == 0 && k.Scan == scan) return true;
    return false;
}

bool ConsoleLost() {
    return gConsole.Lost;
}

void ConsolePushKey(std::uint8_t ch, std::uint8_t scan) {
    gConsole.Keys.push_back({ch, scan});
}

void ConsoleClearKeys() {
    gConsole.Keys.clear();
    gConsole.Pending.clear();
}

} // namespace zv
