// VADEVOZ.CFG: the 176-byte configuration record, and LoadConfiguration, which fills the
// door-wide settings from it and from the command line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zv {

inline constexpr std::size_t kConfigRecordSize = 176;
inline constexpr std::uint8_t kConfigVersion = 2;

// The record as stored (its layout, ranges and help are the table in config/config_layout.h;
// a field added here needs its row there); strings hold at most their capacity (a longer stored
// length is cut). Flags keep the stored byte (0 = off, anything else = on).
struct ConfigRecord {
    std::uint8_t Version = kConfigVersion;
    std::string SysopName; // ShortString[26] at 1
    std::string BbsName;   // ShortString[26] at 28
    std::uint8_t AnonymousBoothsAllowed = 0;
    std::uint16_t CreateLevel = 0;
    std::uint16_t AddAnswerLevel = 0;
    std::uint16_t SysopLevel = 0;
    std::uint8_t FilterEnabled = 0;
    std::uint8_t FilterMaskChar = 0;
    std::uint8_t BoothExpiryDays = 0;
    std::uint8_t LoggingDisabled = 0;
    std::uint8_t AutoVoteMustMove = 0;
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
    std::int32_t LockedBaud = 0;
    std::uint8_t ConfirmVote = 0;
    std::uint16_t InactivityTimeout = 0;
    std::uint8_t ConfirmReturn = 0;
    std::uint8_t SeveralAddedAnswers = 0;
    std::string DefaultLanguage; // ShortString[8] at 93
    std::uint8_t AliasesEnabled = 0;
    std::string PauseSpinner; // ShortString[6] at 103
    std::uint8_t FrameShimmer = 0;
    std::uint8_t OwnBoothDeletion = 0;
    std::uint8_t UseFossil = 0;
    std::uint8_t FossilKeepOpen = 0;
    std::uint8_t AutoVoteLimit = 0;
    std::uint8_t BracketLeft = 0;
    std::uint8_t BracketRight = 0;
    std::uint8_t NewestFirst = 0;
    std::uint8_t SeveralVotesAllowed = 0;
    std::uint8_t UpdateCommentAliases = 0;
    // Byte 120, the first of the reserved tail. Older files may hold anything there, so only
    // the exact value zavvote-config writes for yes (1) means on; decoding turns every other
    // value into 0.
    std::uint8_t MultiNode = 0;
    // Byte 121: byte 127 from the caller is Backspace (on) or Delete (off, as in every older
    // file). /U makes it Backspace whatever this says. Reserved in older files as 120 is: only
    // 1 means on.
    std::uint8_t Byte127Backspace = 0;
};

using ConfigBytes = std::array<std::uint8_t, kConfigRecordSize>;

ConfigRecord DecodeConfigRecord(std::span<const std::uint8_t, kConfigRecordSize> bytes);
// Reserved bytes and the bytes after each string are written as zeros.
ConfigBytes EncodeConfigRecord(const ConfigRecord& r);
// Copies the record's fields into Cfg (the DefaultLanguage and UseFossil rules included).
void ApplyConfigRecord(const ConfigRecord& r);

// Defaults, command line, then VADEVOZ.CFG from the current directory or else the program's.
// Returns only on success: a missing file or another version shows its message on the local
// screen and ends the program with exit code 0; a file shorter than the record is a disk read
// error.
void LoadConfiguration();

} // namespace zv
