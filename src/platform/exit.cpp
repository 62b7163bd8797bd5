/*
 * Holds the ending state of the process in file-local globals: the hook list, the exit code, a
 * test interceptor, a notice line and an ending flag. EndProgram runs the hooks newest first,
 * flushes stdout, and writes the notice to stderr unless an interceptor is set. It then hands the
 * code to the interceptor or calls _Exit.
 */
#include "platform/exit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace zv::platform {
namespace {

std::vector<ExitHook> gHooks;
int gExitCode = 0;
std::function<void(int)> gInterceptor;
std::string gNotice;
bool gEnding = false;

} // namespace

void InstallExitHook(ExitHook hook) {
    gHooks.push_back(hook);
}

int& ExitCode() {
    return gExitCode;
}

[[noreturn]] void EndProgram(int code) {
    gExitCode = code;
    gEnding = true;
    // Each hook is taken off the chain before it runs, so a hook that ends the program again
    // continues the chain instead of repeating itself.
    while (!gHooks.empty()) {
        ExitHook h = gHooks.back();
        gHooks.pop_back();
        h();
    }
    std::fflush(stdout);
    if (!gNotice.empty() && !gInterceptor) {
        const std::string line = gNotice + "\n";
        std::size_t done = 0;
        while (done < line.size()) {
            // A raw write to descriptor 2 avoids stdio buffering. It stops on an error or a zero
            // return.
            ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    if (gInterceptor) {
        auto f = gInterceptor;
        f(gExitCode);
    }
    // _Exit skips atexit handlers, static destructors and stdio flushing, which is why stdout was
    // flushed above.
    std::_Exit(gExitCode);
}

bool ProgramEnding() {
    return gEnding;
}

void SetExitInterceptor(std::function<void(int)> interceptor) {
    gInterceptor = std::move(interceptor);
}

void ResetExitHooks() {
    gHooks.clear();
    gExitCode = 0;
    gInterceptor = nullptr;
    gNotice.clear();
    gEnding = false;
}

void SetEndNotice(std::string line) {
    if (gNotice.empty()) gNotice = std::move(line);
}

const std::string& EndNotice() {
    return gNotice;
}

} // namespace zv::platform
