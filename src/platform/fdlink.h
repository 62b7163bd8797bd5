// A byte link over a pair of descriptors (the standard streams a BBS hands a door, a socket,
// a tty): reads that never block, writes that wait in poll, tty modes saved and restored.
// Hang-up is reported, never signalled: SIGPIPE is not raised by these writes.
#pragma once

#include <cstddef>

namespace zv::platform {

int StandardInput();
int StandardOutput();
int StandardError();

bool FdIsOpen(int fd);
// Closes the descriptor; nothing for a negative one.
void CloseDescriptor(int fd);
// Open for reading (forWriting false) or for writing.
bool FdOpenFor(int fd, bool forWriting);
bool FdIsTty(int fd);
// Whether two descriptors reach the same place: the same file, pipe or socket, or the same
// terminal (a tty opened twice is two files but one terminal).
bool FdSameStream(int a, int b);
// Whether the descriptor is something a caller can be on: a terminal, a socket or a pipe (not
// a file or a device such as /dev/null).
bool FdIsLink(int fd);

// What the descriptor holds now, without blocking: >0 bytes read, 0 nothing waiting (or an
// interrupting signal), -1 the link is gone (end of file, EIO, POLLHUP or POLLERR with
// nothing left to read).
long FdReadNow(int fd, void* buf, std::size_t n);
// Writes up to n bytes without blocking; when the descriptor takes nothing now, waits at most
// timeoutMs (0: not at all, negative: without limit) in poll for it to take bytes and tries
// once more: >=0 bytes written (0 when the wait ran out or a signal came), -1 the link is
// gone (EPIPE, EIO, ECONNRESET).
long FdWriteSome(int fd, const void* buf, std::size_t n, int timeoutMs);
// Wait at most timeoutMs until the descriptor is readable or hung up.
bool FdWaitReadable(int fd, int timeoutMs);
// Writes to a pipe whose reader has gone then fail with EPIPE instead of ending the program.
void IgnoreBrokenPipeSignal();

// A tty's modes, kept opaque so that callers need no OS header.
struct TtyModes {
    alignas(8) unsigned char Raw[128];
    bool Valid = false;
};
bool TtySaveModes(int fd, TtyModes& modes);
void TtyRestoreModes(int fd, const TtyModes& modes);
// No echo, no line editing, no signals from keys, no CR/LF translation, 8 bits, reads
// return what is there.
bool TtyMakeRaw(int fd);
// Input and output speed, rounded to the nearest rate the OS offers.
bool TtySetSpeed(int fd, long rate);
// The nearest standard rate to `rate` (300 ... 115200).
long TtyNearestStandardRate(long rate);
// Drops what the tty holds in its input and/or output queue.
void TtyDiscard(int fd, bool input, bool output);
// Bytes written but not yet sent by the tty; 0 when the descriptor cannot tell.
long TtyOutputQueued(int fd);

} // namespace zv::platform
