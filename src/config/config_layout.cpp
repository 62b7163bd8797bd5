/*
 * Builds the single table of VADEVOZ.CFG fields, one row per setting, and the helpers that read,
 * write and default a record through it. Each row comes from a small builder per kind (text, flag,
 * reserved flag, character, byte, colour, word, long). The builder fixes the row's width in the
 * record, its accepted range and which member pointers of ConfigRecord and Settings it carries.
 * The table is a function-local static built on the first call to Table, and ConfigFields hands it
 * out as a span in record order. FieldNumber and SetFieldNumber reach a numeric, flag or character
 * member by whichever pointer the row set, and DefaultConfigRecord walks every row to give a
 * record each row's default.
 */
#include "config/config_layout.h"

#include <vector>

namespace zv {

namespace {

using R = ConfigRecord;
using S = Settings;

// Width is capacity plus one for the leading length byte: SysopName at 1 with capacity 26 covers
// bytes 1 to 27, which is why BbsName starts at 28. Max carries the capacity so the text form's
// length check and help read it from the row, and Default stays 0 because a text starts empty.
ConfigField Text(const char* name, std::size_t at, std::size_t capacity, std::string R::*m,
                 std::string S::*cfg, const char* help) {
    ConfigField f{
        name, ConfigKind::Text, at, capacity + 1, 0, static_cast<std::int64_t>(capacity), 0, help};
    f.Str = m;
    f.CfgStr = cfg;
    return f;
}
// A flag is one byte with range 0 to 1; the record keeps it in a byte member while the door-wide
// setting is a bool.
ConfigField Flag(const char* name, std::size_t at, std::uint8_t R::*m, bool S::*cfg,
                 const char* help) {
    ConfigField f{name, ConfigKind::Flag, at, 1, 0, 1, 0, help};
    f.U8 = m;
    f.CfgFlag = cfg;
    return f;
}
// A reserved byte of older files put to use: anything but 1 there reads as no.
ConfigField ReservedFlag(const char* name, std::size_t at, std::uint8_t R::*m, bool S::*cfg,
                         const char* help) {
    // Same offset, width and range as an ordinary flag; only OnlyOneIsOn tells the two apart.
    ConfigField f = Flag(name, at, m, cfg, help);
    f.OnlyOneIsOn = true;
    return f;
}
// Any byte value 0 to 255 is allowed; the Char kind, not the range, makes the text form show and
// read it as a character rather than a number.
ConfigField Char(const char* name, std::size_t at, std::uint8_t R::*m, std::uint8_t S::*cfg,
                 const char* help) {
    ConfigField f{name, ConfigKind::Char, at, 1, 0, 255, 0, help};
    f.U8 = m;
    f.CfgU8 = cfg;
    return f;
}
// A one-byte number with a caller-chosen upper bound: ColourBarBack passes 7, BoothExpiryDays and
// AutoVoteLimit pass 255.
ConfigField Byte(const char* name, std::size_t at, std::int64_t max, std::uint8_t R::*m,
                 std::uint8_t S::*cfg, const char* help) {
    ConfigField f{name, ConfigKind::Number, at, 1, 0, max, 0, help};
    f.U8 = m;
    f.CfgU8 = cfg;
    return f;
}
ConfigField Colour(const char* name, std::size_t at, std::uint8_t R::*m, std::uint8_t S::*cfg,
                   const char* help) {
    // 31 admits 0 to 15 plus 16 for blinking, as the text form's help states; 32 is refused by the
    // range check.
    return Byte(name, at, 31, m, cfg, help);
}
ConfigField TextColour(const char* name, std::size_t at, std::uint8_t R::*m, std::uint8_t S::*cfg,
                       const char* help) {
    ConfigField f = Colour(name, at, m, cfg, help);
    // The marker lets ConfigWarnings find every colour drawn on black without naming them; frame,
    // bar and disabled colours are built with Colour and so are not checked that way.
    f.TextColour = true;
    return f;
}
ConfigField Word(const char* name, std::size_t at, std::uint16_t R::*m, std::uint16_t S::*cfg,
                 const char* help) {
    // Two bytes cover the whole unsigned 16-bit range, so for these fields the text form's range
    // check only rejects negatives and values above 65535.
    ConfigField f{name, ConfigKind::Number, at, 2, 0, 65535, 0, help};
    f.U16 = m;
    f.CfgU16 = cfg;
    return f;
}
ConfigField Long(const char* name, std::size_t at, std::int64_t max, std::int32_t R::*m,
                 std::int32_t S::*cfg, const char* help) {
    // Min is 0 even though the member is signed, so the text form never accepts a negative rate;
    // ConfigWarnings still checks for one.
    ConfigField f{name, ConfigKind::Number, at, 4, 0, max, 0, help};
    f.I32 = m;
    f.CfgI32 = cfg;
    return f;
}

// Bytes 66 and 84-87 and everything from 122 on are reserved: no row covers them.
const std::vector<ConfigField>& Table() {
    // Built on first use: other files' start-up code may already read it.
    static const std::vector<ConfigField> fields = {
        Text("SysopName", 1, 26, &R::SysopName, &S::SysopName,
             "Sysop's name; also the caller's name in a local session."),
        Text("BbsName", 28, 26, &R::BbsName, &S::BbsName,
             "Name of the BBS, shown when a caller leaves."),
        Flag("AnonymousBoothsAllowed", 55, &R::AnonymousBoothsAllowed, &S::AnonymousBoothsAllowed,
             "Creators of booths may hide their names."),
        Word("CreateLevel", 56, &R::CreateLevel, &S::CreateLevel,
             "Lowest security level that may create booths."),
        Word("AddAnswerLevel", 58, &R::AddAnswerLevel, &S::AddAnswerLevel,
             "Lowest security level that may add an answer while voting."),
        Word("SysopLevel", 60, &R::SysopLevel, &S::SysopLevel,
             "Security level from which a caller is a sysop; also a local session's level."),
        Flag("FilterEnabled", 62, &R::FilterEnabled, &S::FilterEnabled,
             "Words of VADEVOZ.FLT are masked in what callers type."),
        Char("FilterMaskChar", 63, &R::FilterMaskChar, &S::FilterMaskChar,
             "Character written over filtered words; @ means a random character."),
        Byte("BoothExpiryDays", 64, 255, &R::BoothExpiryDays, &S::BoothExpiryDays,
             "Booths older than this many days are removed; 0 = never."),
        Flag("LoggingDisabled", 65, &R::LoggingDisabled, &S::LoggingDisabled,
             "No activity log is written."),
        Flag("AutoVoteMustMove", 67, &R::AutoVoteMustMove, &S::AutoVoteMustMove,
             "Automatic runs start on a random answer that must be moved off first."),
        TextColour("ColourUpper", 68, &R::ColourUpper, &S::ColourUpper,
                   "Colour of upper-case letters."),
        TextColour("ColourLower", 69, &R::ColourLower, &S::ColourLower,
                   "Colour of lower-case letters."),
        TextColour("ColourDigit", 70, &R::ColourDigit, &S::ColourDigit, "Colour of digits."),
        TextColour("ColourPunct", 71, &R::ColourPunct, &S::ColourPunct, "Colour of punctuation."),
        TextColour("ColourOther", 72, &R::ColourOther, &S::ColourOther,
                   "Colour of all other characters."),
        TextColour("ColourPrompt", 73, &R::ColourPrompt, &S::ColourPrompt,
                   "Colour of prompts and hint lines."),
        Colour("ColourFrame", 74, &R::ColourFrame, &S::ColourFrame, "Colour of frames."),
        TextColour("ColourInput", 75, &R::ColourInput, &S::ColourInput, "Colour of input fields."),
        Colour("ColourBarFore", 76, &R::ColourBarFore, &S::ColourBarFore,
               "Foreground of the selection bar."),
        Byte("ColourBarBack", 77, 7, &R::ColourBarBack, &S::ColourBarBack,
             "Background of the selection bar (0-7)."),
        TextColour("ColourHighlight", 78, &R::ColourHighlight, &S::ColourHighlight,
                   "Highlight colour."),
        Colour("ColourDisabled", 79, &R::ColourDisabled, &S::ColourDisabled,
               "Colour of menu entries the caller may not use."),
        Long("LockedBaud", 80, 2147483647, &R::LockedBaud, &S::LockedBaud,
             "Rate the port is opened at; 0 = the drop file's rate."),
        Flag("ConfirmVote", 88, &R::ConfirmVote, &S::ConfirmVote,
             "The voting screen asks before a vote counts."),
        Word("InactivityTimeout", 89, &R::InactivityTimeout, &S::InactivityTimeout,
             "Seconds without a key before the caller is sent back; 0 = no limit."),
        Flag("ConfirmReturn", 91, &R::ConfirmReturn, &S::ConfirmReturn,
             "Ask before returning to the BBS."),
        Flag("SeveralAddedAnswers", 92, &R::SeveralAddedAnswers, &S::SeveralAddedAnswers,
             "A caller may add answers and still vote (no: adding ends the turn)."),
        Text("DefaultLanguage", 93, 8, &R::DefaultLanguage, &S::DefaultLanguage,
             "Language file (name without .VDL) for callers without one; empty = DEFAULT."),
        Flag("AliasesEnabled", 102, &R::AliasesEnabled, &S::AliasesEnabled,
             "Callers are known by aliases."),
        Text("PauseSpinner", 103, 6, &R::PauseSpinner, &S::PauseSpinner,
             "Characters cycled at the cursor while the door waits for a key."),
        Flag("FrameShimmer", 110, &R::FrameShimmer, &S::FrameShimmer,
             "Frames are drawn with randomly varying brightness."),
        Flag("OwnBoothDeletion", 111, &R::OwnBoothDeletion, &S::OwnBoothDeletion,
             "Callers below SysopLevel may delete their own booths."),
        Flag("UseFossil", 112, &R::UseFossil, &S::UseFossil,
             "yes: the caller is on the door's standard input and output; no: a serial device."),
        Flag("FossilKeepOpen", 113, &R::FossilKeepOpen, &S::FossilKeepOpen,
             "Use the standard-input link as the BBS left it (implies UseFossil)."),
        Byte("AutoVoteLimit", 114, 255, &R::AutoVoteLimit, &S::AutoVoteLimit,
             "Most booths shown in one automatic run; 0 = no limit."),
        Char("BracketLeft", 115, &R::BracketLeft, &S::BracketLeft, "Left bracket of answer boxes."),
        Char("BracketRight", 116, &R::BracketRight, &S::BracketRight,
             "Right bracket of answer boxes."),
        Flag("NewestFirst", 117, &R::NewestFirst, &S::NewestFirst,
             "Booth lists start at the newest booth."),
        Flag("SeveralVotesAllowed", 118, &R::SeveralVotesAllowed, &S::SeveralVotesAllowed,
             "Booth creation offers several votes per caller."),
        Flag("UpdateCommentAliases", 119, &R::UpdateCommentAliases, &S::UpdateCommentAliases,
             "A caller's new alias is also put on the comments already written."),
        ReservedFlag("MultiNode", 120, &R::MultiNode, &S::MultiNode,
                     "Several nodes may run the door at once on the same files (local file system "
                     "only); no: one node at a time, others are refused."),
        ReservedFlag("Byte127Backspace", 121, &R::Byte127Backspace, &S::Byte127Backspace,
                     "yes: byte 127 from the caller is Backspace (PuTTY, xterm, most terminals of "
                     "today); no: Delete (CP437 BBS terminals such as SyncTERM, NetRunner). /U "
                     "makes it Backspace either way."),
    };
    // The vector is initialized once, on the first call, and lives until the program ends, so the
    // references and spans handed out stay valid.
    return fields;
}

} // namespace

std::span<const ConfigField> ConfigFields() {
    // The span views the static vector directly with no copy, and rows come out in the order they
    // are listed, which is record order.
    return Table();
}

std::int64_t FieldNumber(const ConfigField& f, const ConfigRecord& r) {
    // Tries the member pointers in turn; flag and character rows come through U8. A text row has
    // none of the three set and yields 0.
    if (f.U8) return r.*f.U8;
    if (f.U16) return r.*f.U16;
    if (f.I32) return r.*f.I32;
    return 0;
}

void SetFieldNumber(const ConfigField& f, std::int64_t n, ConfigRecord* r) {
    // Casts without any range check, so 300 on a one-byte field would store 44; the text form
    // checks Min and Max before calling, and a text row sets nothing.
    if (f.U8) r->*f.U8 = static_cast<std::uint8_t>(n);
    if (f.U16) r->*f.U16 = static_cast<std::uint16_t>(n);
    if (f.I32) r->*f.I32 = static_cast<std::int32_t>(n);
}

ConfigRecord DefaultConfigRecord() {
    // Version keeps its member initializer, kConfigVersion, since no row covers byte 0.
    ConfigRecord r;
    for (const ConfigField& f : Table()) {
        // Every row's Default is 0, so this gives empty strings and 0 for every number, flag and
        // character.
        if (f.Str)
            (r.*f.Str).clear();
        else
            SetFieldNumber(f, f.Default, &r);
    }
    return r;
}

} // namespace zv
