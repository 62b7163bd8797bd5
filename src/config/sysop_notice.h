// The failures of start-up (no configuration, no drop file) happen before the door has
// chosen its console. They open it the way the session would, so the sysop sees them, and
// never on the caller's link.
//
// Every end before or outside a session also leaves one plain line on standard error once the
// terminal is restored: a BBS that starts the door without a console (or a sysop trying it
// by hand) still learns what is wrong, with which file, and what to do.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// Opens the console when it is still headless (callerOnStdio: the caller is on the standard
// streams, so only ZAVVOTE_CONSOLE may serve), then brings it up to date with Screen().
void PresentToSysop(bool callerOnStdio);

// Records the standard-error line of this end: "<program>: " + text, control characters
// shown as "?". The first line recorded stays (a fault reported while ending keeps the cause).
// Where standard error is the caller's link (the same terminal, socket or file as standard
// input or output while the caller is not local) the line would reach the caller: it then
// goes to the log alone, through the logger the door sets.
void NoteForSysop(std::string_view text);
using SysopLineLogger = void (*)(std::string_view line);
void SetSysopLineLogger(SysopLineLogger logger);
// Whether standard error may reach the caller (decided as above).
bool StandardErrorIsCallersLink();
// `path` made absolute against the current directory (the line must name the file fully).
std::string FullPath(std::string_view path);

} // namespace zv
