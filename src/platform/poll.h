// Waiting for input, for room to write, for a signal or for a deadline, all in one poll.
#pragma once

#include <cstdint>
#include <span>

namespace zv::platform {

struct WaitFd {
    int Fd = -1;        // negative: skipped
    bool Read = false;  // wake when it can be read (or has hung up)
    bool Write = false; // wake when it takes output (or has failed)
};

// Blocks in one poll until one of fds is ready as asked, a signal installed with
// InstallSignalFlag (system.h) arrives, or timeoutMs passes (negative: no limit). Returns
// true when a descriptor or a signal woke it. Under the test clock nothing blocks: it reports
// what is ready now, else advances the clock by timeoutMs (1 s when there is no limit).
bool WaitForEvents(std::span<const WaitFd> fds, int timeoutMs);

// How many waits WaitForEvents has made so far (each is one wake-up of an idle door).
std::uint64_t WaitsSoFar();

// The same for readable descriptors only (negative entries are skipped).
bool WaitReadable(std::span<const int> fds, int timeoutMs);

} // namespace zv::platform
