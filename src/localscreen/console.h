// The sysop's console: the presenter that mirrors LocalScreen onto a real terminal, and the
// key decoder that turns the terminal's key sequences into PC key events. Without a terminal
// (headless) the screen is still kept and no keys arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// The PC's scan codes of the two-byte keys (F2 ... F10 follow F1 as 60 ... 68; Alt with a
// letter or digit has the scan code of that key's place on the keyboard).
inline constexpr std::uint8_t ScanUp = 72;
inline constexpr std::uint8_t ScanDown = 80;
inline constexpr std::uint8_t ScanLeft = 75;
inline constexpr std::uint8_t ScanRight = 77;
inline constexpr std::uint8_t ScanHome = 71;
inline constexpr std::uint8_t ScanEnd = 79;
inline constexpr std::uint8_t ScanInsert = 82;
inline constexpr std::uint8_t ScanDelete = 83;
inline constexpr std::uint8_t ScanPgUp = 73;
inline constexpr std::uint8_t ScanPgDn = 81;
inline constexpr std::uint8_t ScanF1 = 59;
inline constexpr std::uint8_t ScanF11 = 133;
inline constexpr std::uint8_t ScanF12 = 134;
inline constexpr std::uint8_t ScanShiftTab = 15;
inline constexpr std::uint8_t ScanAltC = 46;
inline constexpr std::uint8_t ScanAltT = 20;
inline constexpr std::uint8_t ScanAltEquals = 131;

// A PC key event: Ch is the character, or 0 for a two-byte key whose scan code is Scan.
struct ConsoleKey {
    std::uint8_t Ch = 0;
    std::uint8_t Scan = 0;
};

// Opens the console on a terminal descriptor (raw mode, saved modes restored at exit) or
// runs headless with fd < 0. Installs its own restore in the exit hook chain.
void ConsoleOpen(int inFd, int outFd);
// Chooses and opens the console as the door is started: local mode or a caller on a serial
// device -> the controlling terminal (stdin/stdout when stdin is a tty); a caller on the
// standard-input link -> the device named by ZAVVOTE_CONSOLE, else headless.
void ConsoleOpenForSession(bool callerOnStdio);
void ConsoleClose();
bool ConsoleIsHeadless();

// Brings the sysop's terminal up to date with Screen() (only changed cells are rewritten).
void ConsolePresent();

// Keys: reads what the terminal has sent (non-blocking) and decodes it.
bool ConsoleKeyAvailable();
ConsoleKey ConsoleReadKey(); // {0,0} when none
// The descriptor to wait on for console keys, or -1.
int ConsoleInputFd();
// When bytes that may start a longer key sequence wait to be decoded: the ms until they are
// decoded as they stand (a wait must wake by then); -1 when none wait.
int ConsoleMsUntilKeyDecode();
// Whether a two-byte key with this scan code is queued (the terminal is read first).
bool ConsoleKeyQueued(std::uint8_t scan);
// The console was a terminal and has gone (closed, hung up or failed); the door carries on
// headless.
bool ConsoleLost();

// The key decoder, a pure function over the bytes the terminal sent: decodes the key at the
// front of `bytes`. Used = 0 means the bytes so far may be the start of a longer sequence and
// more should be awaited; with `final` set (nothing more came within a short pause) whatever
// is there is decoded as it stands (a lone ESC is the key 27). Used > 0 with HasKey false:
// bytes that give no key (an unknown sequence, a character CP437 lacks) were dropped.
struct DecodedKey {
    std::size_t Used = 0;
    bool HasKey = false;
    ConsoleKey Key{};
};
DecodedKey DecodeConsoleKey(std::string_view bytes, bool final);
// A lone ESC (or an unfinished sequence) is decoded as it stands after this pause.
inline constexpr int kEscPauseMs = 50;

// Tests: keys queued as if typed on the console.
void ConsolePushKey(std::uint8_t ch, std::uint8_t scan = 0);
void ConsoleClearKeys();

} // namespace zv
