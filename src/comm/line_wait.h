// Waiting for a line that cannot take more output. The drivers wait here (for POLLOUT, never
// for a clock), and the door installs its housekeeping as the hook: a wait for a caller who
// has stopped reading must still let the session end on time, and once the session has decided
// to end no wait for output lasts more than a few seconds.
#pragma once

#include <cstdint>

namespace zv {

// Returns how long (ms) a wait for the line may last before the hook is asked again, or a
// negative number when the session gives up on its output: what is queued is then dropped.
using LineWaitHook = int (*)();
void SetLineWaitHook(LineWaitHook hook);

// Waits until fd takes output (fd < 0: only time passes), a signal arrives, or the smaller of
// maxMs and the hook's time passes. False when the hook gives up on the output (nothing was
// waited for then).
bool WaitLine(int fd, int maxMs);

// The drivers report each time the line takes bytes (or its own queue shrinks), so that a
// slow line that still moves is told apart from a caller who has stopped reading.
void NoteLineMoved();
// platform::MonotonicMs() of the last NoteLineMoved(); -1 before the first.
std::int64_t LineLastMovedMs();

} // namespace zv
