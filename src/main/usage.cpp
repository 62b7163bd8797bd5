/*
 * Builds the texts a sysop gets from the command line: the usage screen, the door's version line
 * and a sysop tool's version line, each ending in a newline so it can be written straight to
 * standard output. InfoRequested looks through the arguments in order and returns the first of
 * these texts asked for, or an empty string. A caller can therefore test for emptiness and go on
 * with start-up when nothing was asked for.
 */
#include "main/usage.h"

#include "platform/version.h"

namespace zv {

// A raw string literal: quotes such as "zavvote /L" appear as written, the text starts right after
// the opening parenthesis with no leading newline, and its last line ends with one.
std::string UsageText() {
    return R"(Usage: zavvote [NODE] [SWITCHES]

ZAV-Vote, a voting-booth door. A BBS starts it for one caller with a drop file;
"zavvote /L" runs a local session on this terminal with you as the caller.

Switches start with / or - and may be written in any case:
  /A        AutoVote: show every new booth, then return to the BBS; /A2 asks
            first, /A3 is the short run, /A4 only tells how many booths are new
  /Bn       open the port at rate n (takes precedence over LockedBaud)
  /Cn       COM port n (the drop file's port overrides it)
  /Fname    base name of the data files instead of VADEVOZ
  /L        local session on the console: no drop file, no port; a first
            argument that is a number gives the node (zavvote 3 /L)
  /Nn       node number: the drop file DORINFOn.DEF is this node's
  /Pdir     directory of the drop file
  /Sn       security level n; the drop file's level is then ignored
  /T        the caller's link is a raw telnet connection
  /U        the caller's terminal speaks UTF-8: CP437 is converted both ways,
            and byte 127 from the caller is Backspace
  /V        nothing drawn on the local console
  /W        keep "Dos 5.0 with Network" as detected
  --help, -h, /?   this text        --version   the version

Drop file: of DOOR.SYS, DORINFOn.DEF (n = the node) and DOOR32.SYS, in any case,
in the /P directory or else the current directory, the one written last; the
others are not read (the log names them).

Files, in the door's directory (the directory of the path the door was started
by, so a symbolic link to the binary makes a door directory):
  VADEVOZ.CFG     configuration, read (the current directory first), made by
                  zavvote-config
  *.VDL           language files, read, made by zavvote-lang
  VADEVOZ.IDX .ASR .USR .CMT
                  the vote database, read and written (created when missing);
                  zavvote-db shows it
  VADEVOZ.LOG     activity log, appended
  VADEVOZ.LOK .FLT
                  lock-out and word-filter lists, read (created empty)
  INUSE.FLG       node lock, written while a session runs
  LOGO.ANS MAINHELP.ANS VOTEHELP.ANS INUSE.ANS LOCKOUT.ANS NOANSI.ASC
                  display files, read when the sysop supplies them
The base name VADEVOZ follows /F. A new door directory: zavvote-config --new-door DIR.

Environment:
  ZAVVOTE_CONSOLE         terminal device of the sysop's console while the
                          caller is on standard input and output
  ZAVVOTE_COM1 ... _COM4  serial devices of COM1-COM4 (default /dev/ttyS0-3),
                          used with UseFossil = no

Exit status: 0 for every end of a session, 1 when the caller's link (the standard
streams, a DOOR32.SYS handle or the serial device) cannot be opened. An end
before or outside a session also writes one line to standard error saying what
is wrong and what to do.

See zavvote(1), zavvote-config(1), zavvote-lang(1), zavvote-db(1).
)";
}

// ZV_VERSION is joined to the neighbouring literals at compile time, so nothing is formatted when
// this runs.
std::string VersionText() {
    return "zavvote " ZV_VERSION "\n";
}

// The tool's name comes first: a tool passing "zavvote-db" gets "zavvote-db (ZAV-Vote) ", then the
// version and a newline.
std::string ToolVersionText(std::string_view tool) {
    return std::string(tool) + " (ZAV-Vote) " ZV_VERSION "\n";
}

// Each argument is compared exactly. "-h" and "-H" both match, but "--HELP" and "/h" do not, and
// "--version" matches in lower case only. Scanning stops at the first match, so "--version --help"
// returns the version text.
std::string InfoRequested(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h" || a == "-H" || a == "/?" || a == "-?") return UsageText();
        if (a == "--version") return VersionText();
    }
    return {};
}

} // namespace zv
