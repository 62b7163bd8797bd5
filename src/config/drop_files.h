// The caller, as the BBS describes it in DOOR.SYS or DORINFOn.DEF (or the sysop in a local
// run), the one name formatter ProperCase, and the error box shown when no drop file exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Caller.GraphicsMode. Up to kGraphicsAscii the caller's terminal gets plain text; from
// kGraphicsAnsi on, ANSI colour and cursor codes may be sent.
enum GraphicsModeValue : std::uint8_t {
    kGraphicsPlain = 1,     // DOOR.SYS other than "GR" and "RIP"
    kGraphicsAscii = 2,     // DORINFOn.DEF 0
    kGraphicsAnsi = 3,      // DOOR.SYS "GR", DORINFOn.DEF 1, or found by the ANSI test
    kGraphicsAnsiMusic = 4, // DORINFOn.DEF 2
    kGraphicsRip = 5,       // DOOR.SYS "RIP"
};

struct CallerInfo {
    std::string UserName;            // proper case, at most 30 characters
    std::uint16_t SecurityLevel = 0; // /S, else the drop file's
    std::int16_t TimeLeft = 0;       // minutes, at most Cfg.MaxTimeLeft
    std::uint8_t ComPort = 0;        // 1 = COM1; 0 = local
    std::int32_t BaudRate = 0;       // 0 = local
    std::uint8_t NodeNumber = 1;
    bool LocalMode = false;        // nothing goes to or comes from a port
    std::uint8_t GraphicsMode = 0; // a GraphicsModeValue; 0 until a drop file is read
};

extern CallerInfo Caller;
void ResetCallerInfo();

// The longest user name a drop file gives the door.
inline constexpr std::size_t kMaxUserName = 30;
// A drop file's minute count in TimeLeft's 16 bits, clamped rather than wrapped: a BBS that
// grants "unlimited" time (99999 minutes) must not hand the door a negative time that ends
// the session at once. The cap to MaxTimeLeft follows.
std::int16_t MinutesFromDropFile(std::int32_t minutes);

// Fills Caller: the local set-up with /L, else the drop file written last of DOOR.SYS,
// DORINFOn.DEF and DOOR32.SYS (any case) in Cfg.DropFilePath; the others are not read. Files
// written within two seconds of the newest were written together: among them DOOR.SYS comes
// first, then DORINFOn.DEF, then DOOR32.SYS. With none it shows the error box and ends the
// program.
void ReadDropFile();

// The drop-file layouts, read from text in memory (lines end in CR LF or LF).
void ReadDoorSys(std::string_view text);
void ReadDorInfo(std::string_view text);

// First character upper case; after a blank or a hyphen upper case; other letters lower case.
std::string ProperCase(std::string_view name);

// Draws the red error box with the message on the local screen, sounds three tones and ends
// the program with exit code 0.
[[noreturn]] void ShowErrorBox(std::string_view message);
// The path of the drop file ReadDropFile opened last (empty before, and in local mode).
const std::string& DropFileRead();
// The drop files ReadDropFile found beside the one it read and left unread.
const std::vector<std::string>& DropFilesIgnored();
// The log line that names them: "Drop file door32.sys read; other drop files ignored: DOOR.SYS,
// DORINFO1.DEF."; empty when none was ignored.
std::string IgnoredDropFilesNote();

} // namespace zv
