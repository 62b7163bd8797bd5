#include "comm/line_wait.h"

#include "platform/clock.h"
#include "platform/poll.h"

#include <algorithm>

namespace zv {
namespace {

// Without a hook (tools, benchmarks) the line is asked again at this pace.
constexpr int kDefaultWaitMs = 250;
LineWaitHook gHook = nullptr;
std::int64_t gLastMovedMs = -1;

} // namespace

void SetLineWaitHook(LineWaitHook hook) {
    gHook = hook;
}

void NoteLineMoved() {
    gLastMovedMs = platform::MonotonicMs();
}

std::int64_t LineLastMovedMs() {
    return gLastMovedMs;
}

bool WaitLine(int fd, int maxMs) {
    int ms = gHook ? gHook() : kDefaultWaitMs;
    if (ms < 0) return false;
    if (maxMs >= 0) ms = std::min(ms, maxMs);
    const platform::WaitFd w{fd, false, true};
    platform::WaitForEvents(std::span<const platform::WaitFd>(&w, fd >= 0 ? 1 : 0), ms);
    return true;
}

} // namespace zv
