#include "door/input.h"

#include "comm/port_switch.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/caller_keys.h"
#include "door/init_exit.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/sysop_keys.h"
#include "platform/clock.h"
#include "platform/state.h"

#include <limits>

namespace zv {

InputState In;

void ResetInputState() {
    In = InputState{};
}

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetInputState);

constexpr double kSecondsPerDay = 86400.0;
// How long the rest of a caller's ESC sequence may take to arrive: 25 ms, then 20 ms more.
constexpr int kEscFirstWaitMs = 25;
constexpr int kEscSecondWaitMs = 20;

// Moves at most one byte from the port into the look-ahead. The LF or NUL a terminal sends
// after CR is dropped here, so Enter is one key however the terminal sends it, and a NUL
// (which never makes a key) cannot make KeyWaiting answer true.
void FillCallerAhead() {
    while (In.CallerAhead.empty() && CommByteWaiting()) {
        auto b = static_cast<std::uint8_t>(CommReceive());
        bool afterCr = In.CallerAfterCr;
        In.CallerAfterCr = (b == 13);
        if (b == 0 || (afterCr && b == 10)) continue;
        In.CallerAhead.push_back(static_cast<char>(b));
    }
}

bool CallerByteWaiting() {
    if (Caller.LocalMode) return false;
    FillCallerAhead();
    return !In.CallerAhead.empty();
}

bool ConsoleKeyPending() {
    if (In.HaveConsoleAhead) return true;
    while (ConsoleKeyAvailable()) {
        ConsoleKey k = ConsoleReadKey();
        if (k.Ch == 0 && k.Scan == 0) continue; // nothing usable
        In.ConsoleAhead = k;
        In.HaveConsoleAhead = true;
        return true;
    }
    return false;
}

ConsoleKey TakeConsoleKey() {
    if (!ConsoleKeyPending()) return {};
    In.HaveConsoleAhead = false;
    return In.ConsoleAhead;
}

void DiscardConsoleKeys() {
    In.HaveConsoleAhead = false;
    while (ConsoleKeyAvailable())
        ConsoleReadKey();
}

// Waits up to 25 ms, then 20 ms more, for the next byte of a caller's ESC sequence. Bytes of
// one sequence may arrive in separate reads; these waits keep the port pumped.
bool CallerByteSoon() {
    if (CallerByteWaiting()) return true;
    Delay(kEscFirstWaitMs);
    if (CallerByteWaiting()) return true;
    Delay(kEscSecondWaitMs);
    return CallerByteWaiting();
}

std::uint8_t TakeCallerByte() {
    std::uint8_t c = 0;
    ReadCallerChar(c);
    return c;
}

// The rest of a caller's ESC sequence, after the ESC, read until the sequence is complete
// (caller_keys.cpp has the sequences). Only the caller's bytes are read here: a sysop key
// pressed meanwhile stays for the next wait instead of being taken as part of the sequence,
// and a sequence cut short gives ESC instead of waiting on.
std::uint8_t DecodeCallerEscape() {
    std::string sequence;
    while (true) {
        const CallerEscape d = DecodeCallerSequence(sequence);
        if (d.Complete) {
            // A byte that ended a broken sequence is a key of its own.
            In.CallerAhead.insert(0, sequence.substr(d.Used));
            if (d.PositionReport) In.CallerAhead.insert(0, 1, 'R');
            return d.Key;
        }
        if (!CallerByteSoon()) return KeyEscape;
        sequence.push_back(static_cast<char>(TakeCallerByte()));
    }
}

std::uint8_t ConsoleScanToKey(std::uint8_t scan) {
    switch (scan) {
    case ScanUp:
        return KeyUp;
    case ScanDown:
        return KeyDown;
    case ScanRight:
        return KeyRight;
    case ScanLeft:
        return KeyLeft;
    case ScanHome:
        return KeyHome;
    case ScanEnd:
        return KeyEnd;
    case ScanDelete:
        return KeyDelete;
    default:
        return 0;
    }
}

} // namespace

double ClockSeconds() {
    return platform::SecondsSinceMidnight();
}

double IdleSecondsLeft() {
    if (Cfg.InactivityTimeout == 0) return std::numeric_limits<double>::infinity();
    double now = ClockSeconds();
    if (now < In.LastKeyTime) {
        // Seconds since midnight start again at 0: an idle spell across midnight still counts.
        // A smaller step back is the clock being set back (summer time ending, a corrected
        // clock): the idle spell is counted from there instead of as most of a day.
        if (In.LastKeyTime - now > kSecondsPerDay / 2)
            now += kSecondsPerDay;
        else
            In.LastKeyTime = now;
    }
    return In.LastKeyTime + Cfg.InactivityTimeout - now;
}

void IdleTest() {
    if (IdleSecondsLeft() >= 0.0) return;
    BeginSessionEnd();
    EndMessageRow();
    ColourPrint(LangString(kStrIdleTooLong));
    WriteLog(LangString(kStrLogIdle));
    Delay(50);
    DoorExit();
}

bool ReadCallerChar(std::uint8_t& ch) {
    if (!CallerByteWaiting()) return false;
    ch = static_cast<std::uint8_t>(In.CallerAhead.front());
    In.CallerAhead.erase(0, 1);
    return true;
}

void ReadLocalKey(std::uint8_t& ch) {
    ConsoleKey k = TakeConsoleKey();
    ch = k.Ch;
    if (k.Ch == 0 && k.Scan != 0) {
        ch = k.Scan;
        In.ExtendedKey = true;
        HandleSysopKey(k.Scan, ch);
    }
}

bool InputHeld() {
    return CallerByteWaiting() || ConsoleKeyPending();
}

bool CallerInputHeld() {
    return CallerByteWaiting();
}

std::uint8_t WaitRawKey() {
    In.PollCounter = 0;
    In.KeyFromRemote = false;
    In.ExtendedKey = false;
    std::uint8_t result = 0;
    CommPump();
    // Each pass looks at both sides and does the housekeeping; when no key is there it sleeps
    // in GiveTimeSlice until input arrives or the nearest deadline (the status line's clock,
    // the idle timeout ...), so an idle wait costs next to nothing and a key is seen at once.
    while (true) {
        IdleTest();
        // A local session's "carrier" is its console and the hang-up signals.
        if (!CarrierPresent()) CarrierLost();
        // The sysop's key first: a caller's flood never holds up the console, and the
        // caller's byte stays in the port until the next pass instead of being lost.
        std::uint8_t ch = 0;
        bool took = true;
        if (ConsoleKeyPending()) {
            In.KeyFromRemote = false;
            ReadLocalKey(ch);
        } else if (ReadCallerChar(ch)) {
            In.KeyFromRemote = true;
        } else {
            took = false;
        }
        result = ch;
        // Every pass is a wake-up: the status line (and the time limit with it) is refreshed
        // on each, as on the first poll of a wait.
        StatusLine();
        if (++In.PollCounter > 1000) In.PollCounter = 0;
        if (result != 0) break;
        // A key the sysop's functions consumed (or a NUL) may have more queued behind it.
        if (!took) GiveTimeSlice();
    }
    In.LastKeyTime = ClockSeconds();
    return result;
}

namespace {

// The key a raw byte from WaitRawKey makes; 0 or 1 for input that makes none (an ignored
// sequence such as PgUp from the caller, Ctrl-A, Ctrl-N).
std::uint8_t KeyOf(std::uint8_t raw) {
    if (raw == 14) raw = 1;
    if (raw == KeyEscape && In.KeyFromRemote) return DecodeCallerEscape();
    // What the caller's byte 127 means is the sysop's choice (/U has made it 8 already).
    if (raw == KeyDelete && In.KeyFromRemote && Cfg.Byte127Backspace) return KeyBackspace;
    if (In.ExtendedKey && !In.KeyFromRemote) return ConsoleScanToKey(raw);
    return raw;
}

bool MakesKey(std::uint8_t key) {
    return key != 0 && key != 1;
}

} // namespace

std::uint8_t GetKey() {
    while (true) {
        const std::uint8_t key = KeyOf(WaitRawKey());
        if (MakesKey(key)) return key;
    }
}

std::uint8_t GetKeyIfWaiting() {
    while (KeyWaiting()) {
        const std::uint8_t key = KeyOf(WaitRawKey());
        if (MakesKey(key)) return key;
    }
    return 0;
}

bool KeyWaiting() {
    IdleTest();
    if (!Caller.LocalMode) {
        CommPump();
        if (CallerByteWaiting()) return true;
    }
    if (!ConsoleKeyPending()) return false;
    ConsoleKey k = In.ConsoleAhead;
    if (k.Ch != 0) return true;
    switch (k.Scan) {
    case ScanAltC:
    case ScanUp:
    case ScanLeft:
    case ScanRight:
    case ScanDown:
        return true;
    default:
        break;
    }
    // Any other two-byte key is the sysop's: act on it now, and drop what was typed with it.
    In.HaveConsoleAhead = false;
    std::uint8_t key = k.Scan;
    HandleSysopKey(k.Scan, key);
    DiscardConsoleKeys();
    return false;
}

} // namespace zv
