#include "comm/fossil.h"

#include "comm/line_wait.h"
#include "comm/link_filter.h"
#include "platform/exit.h"
#include "platform/fdlink.h"
#include "platform/state.h"
#include "platform/system.h"

#include <algorithm>

namespace zv {

FossilLink Link;

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetFossilLink);
bool gExitHookInstalled = false;
int gRawFd = -1; // the tty put into raw mode by FossilInit

// Output is written out once this much has collected.
constexpr std::size_t kSendChunk = 4096;
// Bytes read ahead from the link; the rest waits in the OS.
constexpr std::size_t kReceiveAhead = 4096;
constexpr int kWaitSliceMs = 100;
// A tty's own output queue gives no event when it empties: it is looked at this often.
constexpr int kTtyDrainCheckMs = 10;

bool Gone() {
    return Link.HungUp || platform::HangupSignalled();
}

void RestoreRawTty() {
    if (gRawFd >= 0 && Link.RawSet) platform::TtyRestoreModes(gRawFd, Link.SavedModes);
    Link.RawSet = false;
    gRawFd = -1;
}

// The end of the link that is a tty (its modes and rate are set there), else -1.
int LinkTty() {
    const int in = FossilInFd();
    const int out = FossilOutFd();
    return platform::FdIsTty(in) ? in : platform::FdIsTty(out) ? out : -1;
}

void WritePending();
void DrainTty();

// Whatever way the program ends, what is queued for the caller goes out in the session's raw
// mode first (within the door's time for it), and only then does the tty get its modes back:
// written after that, each line end would reach the caller as CR CR LF.
void FossilExitHook() {
    if (Link.Initialised) {
        WritePending();
        DrainTty();
    }
    RestoreRawTty();
}

// Writes everything pending; while the link cannot take more it waits for it to become
// writable. Dropped when the link has gone or the door gives up on the output.
void WritePending() {
    std::size_t done = 0;
    while (done < Link.Pending.size() && !Gone()) {
        const long n = platform::FdWriteSome(FossilOutFd(), Link.Pending.data() + done,
                                             Link.Pending.size() - done, 0);
        if (n < 0) {
            Link.HungUp = true;
            break;
        }
        if (n > 0) NoteLineMoved();
        if (n == 0 && !WaitLine(FossilOutFd(), -1)) break;
        done += static_cast<std::size_t>(n);
    }
    Link.Pending.clear();
}

// Until a tty link has sent what it holds.
void DrainTty() {
    const int out = FossilOutFd();
    long queued = platform::TtyOutputQueued(out);
    while (!Gone() && queued > 0) {
        const long before = queued;
        if (!WaitLine(-1, kTtyDrainCheckMs)) {
            if (platform::FdIsTty(out)) platform::TtyDiscard(out, false, true);
            break;
        }
        queued = platform::TtyOutputQueued(out);
        if (queued < before) NoteLineMoved();
    }
}

} // namespace

void ResetFossilLink() {
    RestoreRawTty();
    Link = FossilLink{};
    gExitHookInstalled = false;
}

void FossilAttach(int inFd, int outFd) {
    RestoreRawTty();
    Link = FossilLink{};
    Link.InFd = inFd;
    Link.OutFd = outFd;
}

int FossilInFd() {
    return Link.InFd >= 0 ? Link.InFd : platform::StandardInput();
}

int FossilOutFd() {
    return Link.OutFd >= 0 ? Link.OutFd : platform::StandardOutput();
}

std::uint8_t FossilRateCode(std::int32_t rate) {
    std::uint8_t top;
    switch (rate) {
    case 300:
    case 57600:
        top = 0x40;
        break;
    case 600:
    case 76800:
        top = 0x60;
        break;
    case 1200:
    case 115200:
        top = 0x80;
        break;
    case 2400:
        top = 0xA0;
        break;
    case 4800:
        top = 0xC0;
        break;
    case 9600:
        top = 0xE0;
        break;
    case 38400:
        top = 0x20;
        break;
    default:
        top = 0x00;
        break; // 19200 and every rate the table lacks
    }
    return static_cast<std::uint8_t>(top | 0x03);
}

std::uint16_t FossilInit(std::uint16_t) {
    const int in = FossilInFd();
    const int out = FossilOutFd();
    if (!platform::FdOpenFor(in, false) || !platform::FdOpenFor(out, true)) return 0;
    platform::IgnoreBrokenPipeSignal();
    Link.Initialised = true;
    Link.HungUp = Link.InputEnded = false;
    if (!Link.RawSet) {
        const int tty = LinkTty();
        if (tty >= 0 && platform::TtySaveModes(tty, Link.SavedModes)) {
            platform::TtyMakeRaw(tty);
            Link.RawSet = true;
            gRawFd = tty;
            if (!gExitHookInstalled) {
                platform::InstallExitHook(&FossilExitHook);
                gExitHookInstalled = true;
            }
        }
    }
    return kFossilAnswer;
}

void FossilDeinit(std::uint16_t) {
    WritePending();
    RestoreRawTty();
    Link.Initialised = false;
    Link.Received.clear();
}

void FossilSetRate(std::uint16_t, std::int32_t rate) {
    Link.RateCode = FossilRateCode(rate);
    // The code's three rate bits cannot say 57600 or 115200 (they wrap round to 300 and
    // 1200); a tty link is set to the rate itself.
    const int tty = gRawFd >= 0 ? gRawFd : LinkTty();
    if (tty >= 0) platform::TtySetSpeed(tty, std::clamp<std::int32_t>(rate, 300, 115200));
}

void FossilSend(std::uint16_t, std::uint8_t b) {
    if (Gone()) return;
    Link.Pending.push_back(static_cast<char>(b));
    if (Link.Pending.size() >= kSendChunk) WritePending();
}

void FossilSendString(std::uint16_t, std::string_view s) {
    while (!s.empty() && !Gone()) {
        // Written out at the same points as byte by byte: whenever a chunk has collected.
        const std::size_t room =
            Link.Pending.size() < kSendChunk ? kSendChunk - Link.Pending.size() : 1;
        // Never a write that ends inside a character or a telnet command.
        const std::size_t take = WholeUnitsPrefix(s, room);
        Link.Pending.append(s.data(), take);
        s.remove_prefix(take);
        if (Link.Pending.size() >= kSendChunk) WritePending();
    }
}

void FossilPump() {
    if (!Link.Pending.empty() && !Link.HungUp) {
        std::size_t done = 0;
        while (done < Link.Pending.size()) {
            const long n = platform::FdWriteSome(FossilOutFd(), Link.Pending.data() + done,
                                                 Link.Pending.size() - done, 0);
            if (n < 0) {
                Link.HungUp = true;
                break;
            }
            if (n == 0) break;
            NoteLineMoved();
            done += static_cast<std::size_t>(n);
        }
        if (Link.HungUp)
            Link.Pending.clear();
        else
            Link.Pending.erase(0, done);
    }
    unsigned char buf[1024];
    while (!Link.InputEnded && Link.Received.size() < kReceiveAhead) {
        const std::size_t want = std::min(sizeof buf, kReceiveAhead - Link.Received.size());
        const long n = platform::FdReadNow(FossilInFd(), buf, want);
        if (n < 0) {
            Link.InputEnded = Link.HungUp = true;
            break;
        }
        if (n == 0) break;
        Link.Received.insert(Link.Received.end(), buf, buf + n);
        if (static_cast<std::size_t>(n) < want) break;
    }
}

std::uint16_t FossilStatus(std::uint16_t) {
    std::uint16_t v = 0;
    if (!Link.Received.empty()) v |= kFossilDataWaiting;
    if (!Gone()) v |= kFossilCarrier;
    return v;
}

std::uint8_t FossilReceive(std::uint16_t) {
    while (Link.Received.empty()) {
        FossilPump();
        if (!Link.Received.empty()) break;
        if (Gone()) return 0;
        platform::FdWaitReadable(FossilInFd(), kWaitSliceMs);
    }
    const std::uint8_t b = Link.Received.front();
    Link.Received.pop_front();
    return b;
}

void FossilFlushOutput(std::uint16_t) {
    WritePending();
    DrainTty();
}

void FossilPurgeOutput(std::uint16_t) {
    Link.Pending.clear();
    const int out = FossilOutFd();
    if (platform::FdIsTty(out)) platform::TtyDiscard(out, false, true);
}

void FossilPurgeInput(std::uint16_t) {
    Link.Received.clear();
    const int in = FossilInFd();
    if (platform::FdIsTty(in)) platform::TtyDiscard(in, true, false);
}

int FossilWaitFd() {
    return Gone() ? -1 : FossilInFd();
}

int FossilReadWaitFd() {
    // A full read-ahead is not refilled until the door takes from it: waiting on the
    // descriptor then would wake at once, again and again.
    return Link.Received.size() < kReceiveAhead ? FossilWaitFd() : -1;
}

int FossilWriteWaitFd() {
    return Link.Pending.empty() || Gone() ? -1 : FossilOutFd();
}

} // namespace zv
