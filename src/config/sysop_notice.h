// The failures of start-up (no configuration, no drop file) happen before the door has
// chosen its console. They open it the way the session would, so the sysop sees them, and
// never on the caller's link.
#pragma once

namespace zv {

// Opens the console when it is still headless (callerOnStdio: the caller is on the standard
// streams, so only ZAVVOTE_CONSOLE may serve), then brings it up to date with Screen().
void PresentToSysop(bool callerOnStdio);

} // namespace zv
