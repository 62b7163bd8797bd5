#include "platform/system.h"

#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

namespace zv::platform {
namespace {

volatile std::sig_atomic_t gHangup = 0;
volatile std::sig_atomic_t gResize = 0;

// Every signal the door acts on only sets its flag here; the next poll acts on it.
void OnFlagSignal(int sig) {
    if (sig == SIGWINCH)
        gResize = 1;
    else
        gHangup = 1;
}

} // namespace

void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnFlagSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGWINCH, &sa, nullptr);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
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

bool TakeResizeSignal() {
    if (gResize == 0) return false;
    gResize = 0;
    return true;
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
