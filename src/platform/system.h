// Process-level services: signals, the program's own path, environment, randomness,
// the C library's free heap figure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::platform {

// SIGHUP, SIGTERM and SIGWINCH only set a flag (read by the next poll); SIGPIPE is ignored.
void InstallSignalHandlers();
// Installs a handler for signal sig that only records its arrival.
void InstallSignalFlag(int sig);
// Whether sig has arrived since the last call; clears its flag.
bool TakeSignal(int sig);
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
