// The command-line switches: /A[n] run mode, /B rate, /C port, /F base name, /L local,
// /N node, /P drop-file path, /S security level, /T telnet link, /U UTF-8 caller, /V no local
// display, /W keep "with Network".
// A switch starts with "/" or "-" and is read in any case.
#pragma once

namespace zv {

// Reads Cfg.Arguments into Cfg and Caller. Unknown letters and non-switch arguments are
// skipped.
void ParseCommandLine();

} // namespace zv
