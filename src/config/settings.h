#include "config/file_names.h"
// Door-wide settings: everything the door learns about its installation from VADEVOZ.CFG and
// from the command line. The caller's own values (name, security level, port, node, local
// mode) are in CallerInfo (config/drop_files.h), which the command line also presets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Cfg.RunMode, from /A (alone: kRunAutoVote) or /A2-/A4.
enum RunModeValue : std::uint8_t {
    kRunInteractive = 0,  // the main menu
    kRunAutoVote = 1,     // every new booth, then back to the BBS
    kRunAutoVoteAsk = 2,  // the same after a yes/no question
    kRunAutoVoteLean = 3, // the same; the voting screen leaves out some steps
    kRunNoticeOnly = 4,   // how many booths are new, then back to the BBS
};

struct PortEntry {
    std::uint16_t Base = 0;
    std::uint8_t Irq = 0;
};

struct Settings {
    // From VADEVOZ.CFG, each named as its field in ConfigRecord.
    std::string SysopName; // at most 26 characters
    std::string BbsName;   // at most 26 characters
    bool AnonymousBoothsAllowed = false;
    std::uint16_t CreateLevel = 0;
    std::uint16_t AddAnswerLevel = 0;
    std::uint16_t SysopLevel = 0;
    bool FilterEnabled = false;
    std::uint8_t FilterMaskChar = 0; // '@' means a random character
    std::uint8_t BoothExpiryDays = 0;
    bool LoggingDisabled = false;
    bool AutoVoteMustMove = false;
    std::uint8_t ColourUpper = 0;
    std::uint8_t ColourLower = 0;
    std::uint8_t ColourDigit = 0;
    std::uint8_t ColourPunct = 0;
    std::uint8_t ColourOther = 0;
    std::uint8_t ColourPrompt = 0;
    std::uint8_t ColourFrame = 0;
    std::uint8_t ColourInput = 0;
    std::uint8_t ColourBarFore = 0;
    std::uint8_t ColourBarBack = 0;
    std::uint8_t ColourHighlight = 0;
    std::uint8_t ColourDisabled = 0;
    // Rate the port is opened at instead of the drop file's; 0 = the drop file's. A non-zero
    // /B on the command line takes precedence over the file's value.
    std::int32_t LockedBaud = 0;
    bool ConfirmVote = false;
    std::uint16_t InactivityTimeout = 0; // seconds; 0 = none
    bool ConfirmReturn = false;
    bool SeveralAddedAnswers = false;
    std::string DefaultLanguage; // at most 8 characters; "DEFAULT" when the file has none
    bool AliasesEnabled = false;
    std::string PauseSpinner; // at most 6 characters
    bool FrameShimmer = false;
    bool OwnBoothDeletion = false;
    bool UseFossil = false; // also on whenever FossilKeepOpen is
    bool FossilKeepOpen = false;
    std::uint8_t AutoVoteLimit = 0; // 0 = no limit
    std::uint8_t BracketLeft = 0;
    std::uint8_t BracketRight = 0;
    bool NewestFirst = false;
    bool SeveralVotesAllowed = false;
    bool UpdateCommentAliases = false;
    // Several nodes share the door at once (no in-use refusal; changes under the database
    // lock). Off: one node at a time.
    bool MultiNode = false;
    // Byte 127 from the caller is Backspace (PuTTY, xterm and most terminals of today), not
    // Delete (CP437 BBS terminals). /U also makes it Backspace.
    bool Byte127Backspace = false;

    // From the command line, and fixed values.
    std::string FileBaseName = kDefaultFileBaseName; // /F; at most 8 characters
    std::uint16_t MaxTimeLeft = 999;
    bool KeepNetworkDos = false;            // /W
    bool LocalDisplayOff = false;           // /V
    std::uint8_t RunMode = kRunInteractive; // /A: a RunModeValue
    bool TelnetMode = false;                // /T: the link is a raw telnet connection
    bool Utf8Mode = false;                  // /U: the caller's terminal speaks UTF-8, not CP437
    bool LocalSwitch = false;               // a /L was given
    std::int32_t CommandLineBaud = 0;       // /B, 0 when absent
    // /P: the drop files' directory, ending in "/"; empty = the current directory.
    std::string DropFilePath;
    std::array<PortEntry, 4> PortTable{};

    // The program's invocation: argv[0], the directory it was started from (ends in "/",
    // empty when unknown) and the arguments after argv[0].
    std::string ProgramPath;
    std::string ProgramDir;
    std::vector<std::string> Arguments;
};

extern Settings Cfg;
// Back to the start-up values (the program's invocation included).
void ResetSettings();

// Records the program's arguments for ParseCommandLine, ReadDropFile and LoadConfiguration
// (which looks for VADEVOZ.CFG in the program's directory after the current one).
void StoreProgramArguments(int argc, const char* const* argv);

// The fatal path for a file fault in this layer (a short VADEVOZ.CFG, an unreadable drop file):
// the door layer installs its run-time error report here. Without one the program ends with
// the error number as its exit code.
using RunErrorHandler = void (*)(int number);
void SetRunErrorHandler(RunErrorHandler handler);
[[noreturn]] void ConfigRunError(int number);

// Reads a signed decimal number after leading blanks, as the command line and the drop files
// write them; anything else (empty, stray characters, trailing blanks, out of 32-bit range)
// gives 0.
std::int32_t ReadNumber(std::string_view text);

} // namespace zv
