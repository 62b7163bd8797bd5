#include "platform/system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace zv::platform {
namespace {

constexpr int kSignalSlots = 65;
volatile std::sig_atomic_t gArrived[kSignalSlots] = {};
volatile std::sig_atomic_t gHangupRaised = 0;
// The self-pipe: a signal handler writes a byte so that a wait in poll wakes at once, even
// when the signal came between the last look at the flags and the poll.
int gWakePipe[2] = {-1, -1};

void OnSignal(int sig) {
    const int saved = errno;
    if (sig > 0 && sig < kSignalSlots) gArrived[sig] = 1;
    if (gWakePipe[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] ssize_t r = ::write(gWakePipe[1], &b, 1);
    }
    errno = saved;
}

// Moves a descriptor above the standard streams: with standard input or output closed by the
// BBS, the pipe would otherwise take their numbers and pass for the caller's link.
int AboveStandardStreams(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

void EnsureWakePipe() {
    if (gWakePipe[0] >= 0) return;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    const int in = AboveStandardStreams(fds[0]);
    const int out = AboveStandardStreams(fds[1]);
    if (in < 0 || out < 0) {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        return;
    }
    gWakePipe[0] = in;
    gWakePipe[1] = out;
}

} // namespace

void InstallSignalFlag(int sig) {
    if (sig <= 0 || sig >= kSignalSlots) return;
    EnsureWakePipe();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocking call returns so that its caller can look at the flag.
    sigaction(sig, &sa, nullptr);
}

bool SignalArrived(int sig) {
    return sig > 0 && sig < kSignalSlots && gArrived[sig] != 0;
}

bool TakeSignal(int sig) {
    if (!SignalArrived(sig)) return false;
    gArrived[sig] = 0;
    return true;
}

bool TakeResizeSignal() {
    return TakeSignal(SIGWINCH);
}

int SignalWakeFd() {
    return gWakePipe[0];
}

void DrainSignalWake() {
    if (gWakePipe[0] < 0) return;
    char buf[64];
    while (::read(gWakePipe[0], buf, sizeof buf) > 0) {
    }
}

void InstallSignalHandlers() {
    InstallSignalFlag(SIGHUP);
    InstallSignalFlag(SIGTERM);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
    InstallSignalFlag(SIGWINCH);
}

bool HangupSignalled() {
    return gHangupRaised != 0 || SignalArrived(SIGHUP) || SignalArrived(SIGTERM);
}
void ClearHangupSignal() {
    gHangupRaised = 0;
    TakeSignal(SIGHUP);
    TakeSignal(SIGTERM);
}
void RaiseHangupFlag() {
    gHangupRaised = 1;
}

std::string ProgramDirectory(const char* argv0) {
    std::string a = argv0 ? argv0 : "";
    auto slash = a.rfind('/');
    if (slash != std::string::npos) return a.substr(0, slash + 1);
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<std::size_t>(n));
    slash = exe.rfind('/');
    return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::uint64_t FreeHeapBytes() {
    struct mallinfo2 mi = mallinfo2();
    return static_cast<std::uint64_t>(mi.fordblks);
}

} // namespace zv::platform
