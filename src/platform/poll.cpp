/*
 * Collects the caller's descriptors and the signal wake descriptor into one poll array and waits
 * once, counting every call in gWaits; under the test clock it only checks what is ready now and
 * otherwise sleeps.
 */
#include "platform/poll.h"

#include "platform/clock.h"
#include "platform/system.h"

#include <cerrno>
#include <poll.h>

namespace zv::platform {

namespace {
// At most eight caller descriptors are polled and any beyond that are dropped; the array keeps one
// slot more for the wake descriptor.
constexpr std::size_t kMaxFds = 8;
std::uint64_t gWaits = 0;
} // namespace

std::uint64_t WaitsSoFar() {
    return gWaits;
}

bool WaitForEvents(std::span<const WaitFd> fds, int timeoutMs) {
    pollfd pfds[kMaxFds + 1];
    nfds_t n = 0;
    for (const WaitFd& w : fds) {
        if (w.Fd < 0 || n >= kMaxFds) continue;
        const short events = static_cast<short>((w.Read ? POLLIN : 0) | (w.Write ? POLLOUT : 0));
        if (events) pfds[n++] = {w.Fd, events, 0};
    }
    ++gWaits;
    const int wake = SignalWakeFd();
    // The wake descriptor always goes last, so pfds[n - 1] is it whenever wake >= 0.
    if (wake >= 0) pfds[n++] = {wake, POLLIN, 0};
    if (ClockIsSet()) {
        // A zero timeout only reports readiness; with nothing to poll, r stays 0 and the call
        // sleeps.
        const int r = n ? ::poll(pfds, n, 0) : 0;
        if (r > 0) {
            DrainSignalWake();
            return true;
        }
        SleepMs(timeoutMs < 0 ? 1000 : timeoutMs);
        return false;
    }
    const int r = ::poll(pfds, n, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0) {
        if (errno != EINTR) return false;
        DrainSignalWake(); // a signal's handler ran: its flag is set
        return true;
    }
    // Drains only when the wake descriptor itself reported, not when some other descriptor woke
    // the poll.
    if (r > 0 && wake >= 0 && pfds[n - 1].revents) DrainSignalWake();
    return r > 0;
}

bool WaitReadable(std::span<const int> fds, int timeoutMs) {
    WaitFd w[kMaxFds];
    std::size_t n = 0;
    for (int fd : fds)
        if (n < kMaxFds) w[n++] = {fd, true, false};
    return WaitForEvents(std::span<const WaitFd>(w, n), timeoutMs);
}

} // namespace zv::platform
