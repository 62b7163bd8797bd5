// Waiting for input on several descriptors at once.
#pragma once

#include <cstdint>
#include <span>

namespace zv::platform {

// Blocks until one of fds (negative entries are skipped) is readable or hung up, or
// timeoutMs passes. Returns true when something is ready. Under the test clock it advances
// the clock by timeoutMs when nothing is ready.
bool WaitReadable(std::span<const int> fds, int timeoutMs);

} // namespace zv::platform
