// Process-level services: signals, the program's own path, environment, randomness,
// the C library's free heap figure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::platform {

// Installs a handler for signal `sig` that only records its arrival and wakes any wait in
// WaitForEvents (poll.h). Safe to call again for the same signal.
void InstallSignalFlag(int sig);
// Whether `sig` has arrived since its flag was last taken (the flag stays set).
bool SignalArrived(int sig);
// Whether `sig` has arrived; clears its flag.
bool TakeSignal(int sig);
// The descriptor that becomes readable when a flagged signal arrives (-1 before the first
// InstallSignalFlag), and emptying it once a wait has woken.
int SignalWakeFd();
void DrainSignalWake();

// SIGHUP, SIGTERM and SIGWINCH only set a flag (InstallSignalFlag); SIGPIPE is ignored.
void InstallSignalHandlers();
// Whether the console's size changed (SIGWINCH) since the last call; clears the flag.
bool TakeResizeSignal();
bool HangupSignalled();
void ClearHangupSignal();
// Raises the flag as the signal handler would (tests).
void RaiseHangupFlag();

// The directory of argv[0] as invoked (symlinks not resolved), else of /proc/self/exe;
// keeps its case and ends in "/".
std::string ProgramDirectory(const char* argv0);
std::optional<std::string> GetEnv(const char* name);
// Free bytes as the C library's allocator reports them.
std::uint64_t FreeHeapBytes();

} // namespace zv::platform
