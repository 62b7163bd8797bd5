// Keyboard and remote input: the caller's keys from the port and the sysop's console keys
// merged into one stream of canonical key codes, with the housekeeping of every key wait
// (carrier, idle timeout, status line, time slices, the sysop's function keys).
#pragma once

#include "localscreen/console.h"

#include <cstdint>
#include <string>

namespace zv {

// Canonical key codes returned by GetKey; every other key comes as typed.
inline constexpr std::uint8_t KeyUp = 5;
inline constexpr std::uint8_t KeyDown = 24;
inline constexpr std::uint8_t KeyRight = 4;
inline constexpr std::uint8_t KeyLeft = 19;
inline constexpr std::uint8_t KeyHome = 12;
inline constexpr std::uint8_t KeyEnd = 16;
inline constexpr std::uint8_t KeyDelete = 127;
inline constexpr std::uint8_t KeyEscape = 27;
inline constexpr std::uint8_t KeyRedraw = 3;
inline constexpr std::uint8_t KeyEnter = 13;
inline constexpr std::uint8_t KeyBackspace = 8;

struct InputState {
    // The key now being delivered came from the port.
    bool KeyFromRemote = false;
    // The last console key was a two-byte key (character 0 + scan code); callers may clear it.
    bool ExtendedKey = false;
    // ClockSeconds when the last key was delivered (set by DoorInit and after every key).
    double LastKeyTime = 0.0;
    // Passes (wake-ups) of the current wait, 0..1000.
    std::uint16_t PollCounter = 0;

    // Bytes taken from the port but not yet delivered (KeyWaiting looks ahead to drop the
    // LF or NUL a terminal may send after CR).
    std::string CallerAhead;
    // The previous byte taken from the caller was CR.
    bool CallerAfterCr = false;
    // A console key read to look at it but not yet delivered.
    bool HaveConsoleAhead = false;
    ConsoleKey ConsoleAhead{};
};

extern InputState In;
void ResetInputState();

// Seconds since local midnight, with fractions.
double ClockSeconds();

// Waits for a key from either side and returns it in canonical form (never 0, 1 or 14).
std::uint8_t GetKey();
// A key when one is waiting, else 0 at once: input that makes no key (an ignored sequence,
// Ctrl-A) is read and dropped without waiting for another, as GetKey would.
std::uint8_t GetKeyIfWaiting();
// Whether a key can be read now; runs the idle test and acts at once on the sysop's
// function keys (discarding the other console keys typed with them).
bool KeyWaiting();
// The polling loop under GetKey: the raw byte from the port or the console (the scan code
// of a two-byte console key).
std::uint8_t WaitRawKey();
// One byte received from the caller, if one is waiting.
bool ReadCallerChar(std::uint8_t& ch);
// Whether input the pumps have already read waits in memory for a key wait: a caller's byte
// or a console key. Input that makes no key (NULs, the LF after CR, telnet commands,
// characters CP437 lacks) is consumed on the way, however much of it there is, so that what
// remains unread is in the OS, where a wait on the descriptor sees it.
bool InputHeld();
// The caller's side of InputHeld alone, from what is in memory only: no OS call, no clock.
// Cheap enough to ask for every byte of a display file.
bool CallerInputHeld();
// One console key; a two-byte key gives its scan code, sets ExtendedKey and goes through
// HandleSysopKey first (which may consume it, giving 0, or turn it into 3).
void ReadLocalKey(std::uint8_t& ch);
// Ends the session when the caller has been idle longer than InactivityTimeout.
void IdleTest();
// Seconds until the idle test fires (negative: it fires now); infinity without an idle
// timeout.
double IdleSecondsLeft();

} // namespace zv
