// The sysop's terminal: raw mode with the found modes saved and restored, non-blocking reads,
// complete writes. The console presenter and key decoder sit on top of this.
#pragma once

#include "platform/fdlink.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::platform {

// Opens a terminal device by path for reading and writing (never as the controlling
// terminal); -1 when it cannot be opened or is no terminal.
int OpenTerminalDevice(const std::string& path);

// Saves fd's modes (the first time) and switches it to raw mode: no echo, no line editing, no
// signals from keys (Ctrl-C arrives as byte 3), no output processing. False when fd is no tty.
bool TerminalEnterRaw(int fd);
// Puts back the modes TerminalEnterRaw found on fd. Safe to call more than once.
void TerminalRestore(int fd);
// Restores every terminal put in raw mode (async-signal-safe).
void TerminalRestoreAll();
// On a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes `farewell` (at most 63 bytes:
// colour reset, cursor shown ...) to outFd and restores every raw terminal before the signal
// takes its previous course.
void TerminalGuardFatalSignals(int outFd, std::string_view farewell);

// What can be read now without blocking: >0 bytes read, 0 nothing waiting, -1 the terminal is
// closed or failed.
long TerminalReadNow(int fd, char* buf, std::size_t n);
// Writes all of data (waiting while the terminal is busy); false when the terminal is gone.
bool TerminalWriteAll(int fd, std::string_view data);
// Window size in columns and rows; false when unknown.
bool TerminalSize(int fd, int& cols, int& rows);

} // namespace zv::platform
