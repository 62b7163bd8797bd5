// The run-time error report: the one fatal path for faults that nothing else handles (mostly
// failed file operations, with the DOS error numbers platform/files.h returns). The report
// runs as an exit hook installed before anything else: it clears the caller's screen, shows
// the error and its address, logs it, removes INUSE.FLG and lets the program end with 0.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace zv {

// Ends the program with run-time error `number`. The address shown is a stable id of the
// call site. Does not return.
[[noreturn]] void RunError(int number, std::source_location site = std::source_location::current());

// A DOS error number from a file operation: 0 passes, anything else is a run-time error.
inline void CheckIo(int dosError, std::source_location site = std::source_location::current()) {
    if (dosError != 0) RunError(dosError, site);
}

// Installs the report as an exit hook (module initialisation, before DoorInit).
void InstallRunErrorHook();

// Four upper-case hexadecimal digits.
std::string HexWord(std::uint16_t value);
// The text for an error number, or "" when the table has none.
std::string_view RunErrorText(int number);

// The pending error (tests): number 0 and no address when none.
struct RunErrorState {
    int Number = 0;
    bool AddressSet = false;
    std::uint16_t Segment = 0, Offset = 0;
};
extern RunErrorState RunErr;
void ResetRunErrorState();

} // namespace zv
