// --help and --version: what a sysop trying the door by hand asks first. A BBS never passes
// them, so they sit in front of the door's own switches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The usage text (switches, environment, files, where the drop file is looked for).
std::string UsageText();
std::string VersionText();
// The --version line of a sysop tool: its name and the door's version.
std::string ToolVersionText(std::string_view tool);

// The text asked for by `args` (the arguments after the program name): the usage for
// --help, -h or /?, the version for --version; empty when none of them is there.
std::string InfoRequested(const std::vector<std::string>& args);

} // namespace zv
