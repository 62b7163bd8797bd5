#include "platform/system.h"

#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

namespace zv::platform {
namespace {

volatile std::sig_atomic_t gHangup = 0;
// Arrivals of the signals installed with InstallSignalFlag, by signal number.
constexpr int kSignalSlots = 65;
volatile std::sig_atomic_t gArrived[kSignalSlots] = {};

void OnFlagSignal(int sig) {
    if (sig > 0 && sig < kSignalSlots) gArrived[sig] = 1;
}

void OnHangup(int) {
    gHangup = 1;
}

} // namespace

void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnHangup;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
    InstallSignalFlag(SIGWINCH);
}

void InstallSignalFlag(int sig) {
    if (sig <= 0 || sig >= kSignalSlots) return;
    struct sigaction sa {};
    sa.sa_handler = OnFlagSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

bool TakeSignal(int sig) {
    if (sig <= 0 || sig >= kSignalSlots || gArrived[sig] == 0) return false;
    gArrived[sig] = 0;
    return true;
}

bool TakeResizeSignal() {
    return TakeSignal(SIGWINCH);
}

bool HangupSignalled() {
    return gHangup != 0;
}
void ClearHangupSignal() {
    gHangup = 0;
}
void RaiseHangupFlag() {
    gHangup = 1;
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
