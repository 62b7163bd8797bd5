/*
 * Puts terminals in raw mode and keeps their original modes in four fixed slots, from which
 * TerminalRestore, TerminalRestoreAll and the crash handler put them back.
 * TerminalGuardFatalSignals stores a farewell text and a descriptor, and installs OnFatalSignal
 * once for five crash signals. The handler writes the farewell, restores the terminals and passes
 * the signal on. Reads never block, and writes loop until every byte is out.
 */
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zv::platform {
namespace {

// Terminals put in raw mode, with the modes they had. Plain arrays so that the crash handler
// can walk them.
struct SavedModes {
    int Fd = -1;
    termios Modes{};
};
constexpr int kMaxSaved = 4;
SavedModes gSaved[kMaxSaved];

int gFarewellFd = -1;
char gFarewell[64];
std::size_t gFarewellLen = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The handlers the crash signals had before, at the same index as in kFatalSignals.
struct sigaction gPrevious[sizeof kFatalSignals / sizeof kFatalSignals[0]];
bool gGuarded = false;

void OnFatalSignal(int sig, siginfo_t* info, void* ctx) {
    if (gFarewellFd >= 0 && gFarewellLen > 0) {
        ssize_t r = ::write(gFarewellFd, gFarewell, gFarewellLen);
        (void)r;
    }
    TerminalRestoreAll();
    // Let the signal take the course it had before (a sanitizer's report, a core dump).
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        if (kFatalSignals[i] != sig) continue;
        const struct sigaction& prev = gPrevious[i];
        // A three-argument handler gets the original info and context, and a plain one gets the
        // number; default or ignored handlers fall through to the re-raise.
        if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
            prev.sa_sigaction(sig, info, ctx);
            return;
        }
        if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
            prev.sa_handler(sig);
            return;
        }
    }
    // Raising again under the default action ends the process as the signal would have.
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

int OpenTerminalDevice(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!FdIsTty(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool TerminalEnterRaw(int fd) {
    if (!FdIsTty(fd)) return false;
    SavedModes* slot = nullptr;
    // A terminal already in raw mode reuses its slot, so a second call keeps the original modes
    // instead of the raw ones.
    for (auto& s : gSaved)
        if (s.Fd == fd) slot = &s;
    if (!slot) {
        for (auto& s : gSaved)
            if (s.Fd < 0 && !slot) slot = &s;
        if (!slot) return false;
        // The slot is claimed only once tcgetattr has succeeded.
        if (::tcgetattr(fd, &slot->Modes) != 0) return false;
        slot->Fd = fd;
    }
    termios raw = slot->Modes;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSADRAIN, &raw) == 0;
}

void TerminalRestore(int fd) {
    for (auto& s : gSaved) {
        // The fd < 0 test keeps a call with -1 from matching the free slots, whose Fd is also -1.
        if (s.Fd != fd || fd < 0) continue;
        ::tcsetattr(s.Fd, TCSADRAIN, &s.Modes);
        s.Fd = -1;
    }
}

void TerminalRestoreAll() {
    for (auto& s : gSaved) {
        if (s.Fd < 0) continue;
        ::tcsetattr(s.Fd, TCSANOW, &s.Modes);
        s.Fd = -1;
    }
}

void TerminalGuardFatalSignals(int outFd, std::string_view farewell) {
    // A 100-byte farewell keeps its first 63 bytes and a 10-byte one all 10; no terminator is
    // needed because gFarewellLen gives the length.
    gFarewellLen = farewell.size() < sizeof gFarewell ? farewell.size() : sizeof gFarewell - 1;
    std::memcpy(gFarewell, farewell.data(), gFarewellLen);
    gFarewellFd = outFd;
    // Installing again would save OnFatalSignal itself in gPrevious, so later calls only replace
    // the text and the descriptor.
    if (gGuarded) return;
    gGuarded = true;
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        struct sigaction sa {};
        sa.sa_sigaction = OnFatalSignal;
        sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        ::sigaction(kFatalSignals[i], &sa, &gPrevious[i]);
    }
}

long TerminalReadNow(int fd, char* buf, std::size_t n) {
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    // Ready without POLLIN: hangup, error or a bad descriptor mean the terminal is gone; anything
    // else means nothing yet.
    if (!(p.revents & POLLIN)) return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;
    ssize_t got = ::read(fd, buf, n);
    if (got > 0) return static_cast<long>(got);
    // An interrupted or would-block read gives 0, while end of file gives -1.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return -1;
}

bool TerminalWriteAll(int fd, std::string_view data) {
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        // A busy descriptor gets up to one second to become writable before the write gives up.
        if (w < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0 && !(p.revents & POLLOUT)) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool TerminalSize(int fd, int& cols, int& rows) {
    winsize ws{};
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

} // namespace zv::platform
