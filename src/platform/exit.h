// Ending the program: one explicit hook chain, run in reverse order of installation by the
// single function that ends the program.
#pragma once

#include <functional>
#include <string>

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

// One line for whoever started the program (the sysop at a shell, the BBS's own log): written
// to standard error after every hook has run, so the terminal is back in its own modes. An
// end that has already been explained keeps its line: the first one set stays.
void SetEndNotice(std::string line);
const std::string& EndNotice();

} // namespace zv::platform
