/*
 * Holds the door-wide Settings in Cfg, which the state-reset registry puts back to defaults,
 * records the program's invocation, sends configuration faults to an installed handler before
 * ending, and parses decimal numbers.
 */
#include "config/settings.h"

#include "platform/exit.h"
#include "platform/state.h"
#include "platform/system.h"

#include <limits>

namespace zv {

Settings Cfg;

namespace {
RunErrorHandler gRunError = nullptr;
}

void ResetSettings() {
    Cfg = Settings{};
}

static const bool kRegistered = platform::RegisterStateReset(&ResetSettings);

void StoreProgramArguments(int argc, const char* const* argv) {
    Cfg.Arguments.clear();
    Cfg.ProgramPath.clear();
    Cfg.ProgramDir.clear();
    // With no usable argv[0], the path, directory and arguments all stay empty.
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return;
    Cfg.ProgramPath = argv[0];
    Cfg.ProgramDir = platform::ProgramDirectory(argv[0]);
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr) Cfg.Arguments.emplace_back(argv[i]);
}

void SetRunErrorHandler(RunErrorHandler handler) {
    gRunError = handler;
}

void ConfigRunError(int number) {
    if (gRunError != nullptr) gRunError(number);
    // A handler that returns still ends the program, with the error number as exit code.
    platform::EndProgram(number);
}

std::int32_t ReadNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return 0;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Allowing max+1 lets "-2147483648" through; "2147483648" passes here and is refused below
        // as positive.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(value);
}

} // namespace zv
