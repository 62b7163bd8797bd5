#include "platform/poll.h"

#include "platform/clock.h"

#include <poll.h>

namespace zv::platform {

bool WaitReadable(std::span<const int> fds, int timeoutMs) {
    pollfd pfds[8];
    nfds_t n = 0;
    for (int fd : fds)
        if (fd >= 0 && n < 8) pfds[n++] = {fd, POLLIN, 0};
    if (ClockIsSet()) {
        // Under the test clock nothing blocks: report what is ready now, else let time pass.
        int r = n ? ::poll(pfds, n, 0) : 0;
        if (r > 0) return true;
        SleepMs(timeoutMs);
        return false;
    }
    if (n == 0) {
        SleepMs(timeoutMs);
        return false;
    }
    // An interrupting signal (a hang-up) returns at once so the door can act on it.
    return ::poll(pfds, n, timeoutMs) > 0;
}

} // namespace zv::platform
