// Door initialisation and every way of ending a session: configuration, drop file and port
// at the start; the exit hook that releases the port and restores the console; DoorExit (the
// normal end, which every other session end also reaches) and CarrierLost.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

struct ClockTime {
    std::uint16_t Hour = 0, Minute = 0, Second = 0;
};

struct DoorState {
    // The program's own directory (from Cfg.ProgramDir / Cfg.ProgramPath): keeps its case,
    // ends in "/"; empty until DoorInit has set it, which makes files land in the current
    // directory.
    std::string DataPath;
    // Clock time at initialisation; the time limit counts from here.
    ClockTime SessionStart;
    // ProperCase of SysopName, at most 40 characters, no trailing spaces.
    std::string SysopFullName;
    bool PortOpen = false;
    // INUSE.FLG is this session's: the in-use check found the door free. Only then do the
    // ends of the session remove it; a session refused (or ended) before that leaves the
    // running node's lock alone.
    bool InUseHeld = false;
    // Set by CarrierLost and by the time-limit end: DoorExit then talks no more to the caller.
    bool CarrierLostFlag = false;
    bool TimeUp = false;
    // DESQview answered at initialisation (never on this platform; kept for the time slice).
    bool DesqviewConfirmed = false;
    // DoorExit has started: it is reached at most once, and output to a caller who is gone
    // is dropped from here on instead of ending the session again.
    bool Exiting = false;
    bool ExitCleanupInstalled = false;
    // platform::MonotonicMs() when the session decided to end (idle, time up, kick, carrier
    // lost, DoorExit); -1 while it runs. Output still queued gets a few seconds from here.
    std::int64_t EndingSinceMs = -1;
    // The drain gave up: output that cannot go out at once is dropped from here on.
    bool OutputDropped = false;
    // The caller was refused at the in-use notice: the session never began, so however it
    // ends (a hang-up, the idle timeout at the notice) nothing of it is logged.
    bool Refused = false;
};

extern DoorState Door;
void ResetDoorState();

// The program's own directory as DoorInit sets DataPath to it (from Cfg.ProgramDir, else
// found anew); ends in "/".
std::string ProgramDataPath();

// The initialisation sequence: local screen, configuration, drop file, port, colours,
// time base, environment line, DataPath.
void DoorInit();

// Gives the processor away: sends what is queued for the caller, brings the console up to
// date, returns at once when a key's input is already in memory (InputHeld, which consumes
// input that makes no key), else sleeps in one poll on the caller's link, the console and the
// signals until input arrives, queued output can move, a signal comes, or the nearest deadline: the
// status line's next change, the idle timeout, a console key sequence's wait, the next look at a
// line without carrier events, and untilMs (platform::MonotonicMs() time; negative: none of its
// own; now: only a look at what is ready).
void GiveTimeSlice(std::int64_t untilMs = -1);
// The housekeeping deadlines of GiveTimeSlice, in ms from now.
int HousekeepingWaitMs();
// Waits ms milliseconds while keeping the port pumped and the console up to date; keys do not
// end it (they wait for the next key wait).
void Delay(int ms);

// Whether the caller is still there: no hang-up signal and the port's carrier; for a local
// session, its console still there.
bool CarrierPresent();
// The session has decided to end (first call counts): from here waits for output to drain
// have a deadline of a few seconds, after which queued output is dropped.
void BeginSessionEnd();

void OpenPort();
void ClosePort();
// Exit hook: releases the port, restores the cursor.
void ExitCleanup();

// The normal end of a session (exit code 0). Does not return.
[[noreturn]] void DoorExit();
// End after the caller's carrier dropped. Does not return.
[[noreturn]] void CarrierLost();

// The environment line for a multitasker type ("No Multiplexer Detected" ...).
const char* EnvironmentText(int multitaskerType);

} // namespace zv
