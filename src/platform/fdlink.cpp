#include "platform/fdlink.h"

#include "platform/poll.h"
#include "platform/system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zv::platform {
namespace {

static_assert(sizeof(termios) <= sizeof(TtyModes::Raw), "TtyModes too small for termios");
static_assert(alignof(termios) <= 8);

struct RateEntry {
    long Rate;
    speed_t Code;
};
constexpr RateEntry kRates[] = {{300, B300},     {600, B600},     {1200, B1200},    {1800, B1800},
                                {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
                                {38400, B38400}, {57600, B57600}, {115200, B115200}};

} // namespace

int StandardInput() {
    return STDIN_FILENO;
}
int StandardOutput() {
    return STDOUT_FILENO;
}
int StandardError() {
    return STDERR_FILENO;
}

bool FdIsOpen(int fd) {
    return fd >= 0 && ::fcntl(fd, F_GETFL) != -1;
}

void CloseDescriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

bool FdOpenFor(int fd, bool forWriting) {
    if (fd < 0) return false;
    int fl = ::fcntl(fd, F_GETFL);
    if (fl == -1) return false;
    int acc = fl & O_ACCMODE;
    return acc == O_RDWR || acc == (forWriting ? O_WRONLY : O_RDONLY);
}

bool FdIsTty(int fd) {
    return fd >= 0 && ::isatty(fd) == 1;
}

bool FdIsLink(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    return FdIsTty(fd) || S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode);
}

bool FdSameStream(int a, int b) {
    struct stat sa {
    }, sb{};
    if (a < 0 || b < 0 || ::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    return FdIsTty(a) && FdIsTty(b) && sa.st_rdev == sb.st_rdev;
}

long FdReadNow(int fd, void* buf, std::size_t n) {
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    // A hang-up can come with data still queued: read that first, the end comes after it.
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    if (n == 0) return 0;
    ssize_t got = ::read(fd, buf, n);
    if (got > 0) return static_cast<long>(got);
    if (got == 0) return -1; // end of file
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

namespace {

// ZAVVOTE_TRACE_LINK_WRITES naming a file: every write the caller's link takes is appended
// there as its length in decimal, a newline and the bytes, so that a test sees where each
// write ends (a host that decodes each read on its own breaks what a write cuts in two).
void TraceLinkWrite(const void* buf, long n) {
    static const std::string path = GetEnv("ZAVVOTE_TRACE_LINK_WRITES").value_or("");
    if (path.empty() || n <= 0) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string record = std::to_string(n) + "\n";
    record.append(static_cast<const char*>(buf), static_cast<std::size_t>(n));
    const ssize_t put = ::write(fd, record.data(), record.size());
    (void)put;
    ::close(fd);
}

// One write that never blocks, also on a descriptor the BBS handed over in blocking mode:
// >=0 bytes taken, -2 nothing taken now (the line is full), -1 the other side is gone.
long WriteNow(int fd, const void* buf, std::size_t n) {
    // send() with MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE.
    ssize_t put = ::send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && errno == ENOTSOCK) {
        // A tty or a pipe: non-blocking for this one write only, since the descriptor's
        // flags are shared with whoever else holds it (the BBS).
        const int fl = ::fcntl(fd, F_GETFL);
        const bool toggle = fl != -1 && !(fl & O_NONBLOCK);
        if (toggle) ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
        put = ::write(fd, buf, n);
        const int err = errno;
        if (toggle) ::fcntl(fd, F_SETFL, fl);
        errno = err;
    }
    if (put >= 0) {
        TraceLinkWrite(buf, static_cast<long>(put));
        return static_cast<long>(put);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -2;
    return -1; // EPIPE, EIO, ECONNRESET and the like: the other side is gone
}

} // namespace

long FdWriteSome(int fd, const void* buf, std::size_t n, int timeoutMs) {
    if (fd < 0) return -1;
    if (n == 0) return 0;
    // Straight in while the line takes it; poll only when it is full.
    long put = WriteNow(fd, buf, n);
    if (put != -2) return put;
    if (timeoutMs == 0) return 0;
    const WaitFd w{fd, false, true};
    if (!WaitForEvents(std::span<const WaitFd>(&w, 1), timeoutMs)) return 0;
    put = WriteNow(fd, buf, n);
    return put == -2 ? 0 : put;
}

bool FdWaitReadable(int fd, int timeoutMs) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

void IgnoreBrokenPipeSignal() {
    struct sigaction old {};
    if (::sigaction(SIGPIPE, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGPIPE, &ign, nullptr);
}

bool TtySaveModes(int fd, TtyModes& modes) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        modes.Valid = false;
        return false;
    }
    std::memcpy(modes.Raw, &t, sizeof t);
    modes.Valid = true;
    return true;
}

void TtyRestoreModes(int fd, const TtyModes& modes) {
    if (!modes.Valid || fd < 0) return;
    termios t{};
    std::memcpy(&t, modes.Raw, sizeof t);
    ::tcsetattr(fd, TCSANOW, &t);
}

bool TtyMakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

long TtyNearestStandardRate(long rate) {
    long best = kRates[0].Rate;
    for (const auto& e : kRates) {
        long d = e.Rate > rate ? e.Rate - rate : rate - e.Rate;
        long bd = best > rate ? best - rate : rate - best;
        if (d < bd) best = e.Rate;
    }
    return best;
}

bool TtySetSpeed(int fd, long rate) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    long r = TtyNearestStandardRate(rate);
    for (const auto& e : kRates)
        if (e.Rate == r) {
            ::cfsetispeed(&t, e.Code);
            ::cfsetospeed(&t, e.Code);
        }
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

void TtyDiscard(int fd, bool input, bool output) {
    if (!input && !output) return;
    ::tcflush(fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH);
}

long TtyOutputQueued(int fd) {
    int n = 0;
    if (!FdIsTty(fd) || ::ioctl(fd, TIOCOUTQ, &n) != 0) return 0;
    return n;
}

} // namespace zv::platform
