// Ending the program: one explicit hook chain, run in reverse order of installation by the
// single function that ends the program.
#pragma once

#include <functional>

namespace zv::platform {

using ExitHook = void (*)();

// Hooks run last-installed first. A hook may call EndProgram again (the run-time error
// reporter does): the chain then continues with the hooks that have not run yet.
void InstallExitHook(ExitHook hook);
// The exit code the program will end with; hooks may read and change it.
int& ExitCode();
[[noreturn]] void EndProgram(int code);
// EndProgram has been called: the hooks are running (waits for output then give up on time).
bool ProgramEnding();

// Tests: instead of ending the process, EndProgram runs the hooks and then calls this
// (which must not return: it throws the test's own type). Cleared by ResetExitHooks.
void SetExitInterceptor(std::function<void(int)> interceptor);
void ResetExitHooks();

} // namespace zv::platform
