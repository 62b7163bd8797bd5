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
};

extern DoorState Door;
void ResetDoorState();

// The program's own directory as DoorInit sets DataPath to it (from Cfg.ProgramDir, else
// found anew); ends in "/".
std::string ProgramDataPath();

// The initialisation sequence: local screen, configuration, drop file, port, colours,
// time base, environment line, DataPath.
void DoorInit();

// Gives the processor away once: waits at most 10 ms on the caller's link and the console,
// returning as soon as input arrives (the console is brought up to date first).
void GiveTimeSlice();
// Waits ms milliseconds while keeping the port pumped and the console up to date.
void Delay(int ms);

// Whether the caller is still there: no hang-up signal and, unless local, the port's carrier.
bool CarrierPresent();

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
