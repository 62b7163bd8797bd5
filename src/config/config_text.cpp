#include "config/config_text.h"
#include "platform/text.h"

#include "platform/cp437.h"

#include <charconv>
#include <cstdint>
#include <set>
#include <vector>

namespace zv {

namespace {

enum class Kind { Text, Flag, Number, Char };

struct Field {
    const char* Name;
    Kind Type;
    // Text: capacity; Number: the range.
    std::int64_t Min, Max;
    const char* Help;
    std::string ConfigRecord::*Str = nullptr;
    std::uint8_t ConfigRecord::*U8 = nullptr;
    std::uint16_t ConfigRecord::*U16 = nullptr;
    std::int32_t ConfigRecord::*I32 = nullptr;
};

Field TextField(const char* name, std::size_t capacity, std::string ConfigRecord::*m,
                const char* help) {
    Field f{name, Kind::Text, 0, static_cast<std::int64_t>(capacity), help};
    f.Str = m;
    return f;
}
Field FlagField(const char* name, std::uint8_t ConfigRecord::*m, const char* help) {
    Field f{name, Kind::Flag, 0, 1, help};
    f.U8 = m;
    return f;
}
Field CharField(const char* name, std::uint8_t ConfigRecord::*m, const char* help) {
    Field f{name, Kind::Char, 0, 255, help};
    f.U8 = m;
    return f;
}
Field ByteField(const char* name, std::int64_t max, std::uint8_t ConfigRecord::*m,
                const char* help) {
    Field f{name, Kind::Number, 0, max, help};
    f.U8 = m;
    return f;
}
Field WordField(const char* name, std::uint16_t ConfigRecord::*m, const char* help) {
    Field f{name, Kind::Number, 0, 65535, help};
    f.U16 = m;
    return f;
}

const std::vector<Field>& Fields() {
    using R = ConfigRecord;
    static const std::vector<Field> fields = [] {
        std::vector<Field> v{
            TextField("SysopName", 26, &R::SysopName,
                      "Sysop's name; also the caller's name in a local session."),
            TextField("BbsName", 26, &R::BbsName, "Name of the BBS, shown when a caller leaves."),
            FlagField("AnonymousBoothsAllowed", &R::AnonymousBoothsAllowed,
                      "Creators of booths may hide their names."),
            WordField("CreateLevel", &R::CreateLevel,
                      "Lowest security level that may create booths."),
            WordField("AddAnswerLevel", &R::AddAnswerLevel,
                      "Lowest security level that may add an answer while voting."),
            WordField(
                "SysopLevel", &R::SysopLevel,
                "Security level from which a caller is a sysop; also a local session's level."),
            FlagField("FilterEnabled", &R::FilterEnabled,
                      "Words of VADEVOZ.FLT are masked in what callers type."),
            CharField("FilterMaskChar", &R::FilterMaskChar,
                      "Character written over filtered words; @ means a random character."),
            ByteField("BoothExpiryDays", 255, &R::BoothExpiryDays,
                      "Booths older than this many days are removed; 0 = never."),
            FlagField("LoggingDisabled", &R::LoggingDisabled, "No activity log is written."),
            FlagField("AutoVoteMustMove", &R::AutoVoteMustMove,
                      "Automatic runs start on a random answer that must be moved off first."),
            ByteField("ColourUpper", 31, &R::ColourUpper, "Colour of upper-case letters."),
            ByteField("ColourLower", 31, &R::ColourLower, "Colour of lower-case letters."),
            ByteField("ColourDigit", 31, &R::ColourDigit, "Colour of digits."),
            ByteField("ColourPunct", 31, &R::ColourPunct, "Colour of punctuation."),
            ByteField("ColourOther", 31, &R::ColourOther, "Colour of all other characters."),
            ByteField("ColourPrompt", 31, &R::ColourPrompt, "Colour of prompts and hint lines."),
            ByteField("ColourFrame", 31, &R::ColourFrame, "Colour of frames."),
            ByteField("ColourInput", 31, &R::ColourInput, "Colour of input fields."),
            ByteField("ColourBarFore", 31, &R::ColourBarFore, "Foreground of the selection bar."),
            ByteField("ColourBarBack", 7, &R::ColourBarBack,
                      "Background of the selection bar (0-7)."),
            ByteField("ColourHighlight", 31, &R::ColourHighlight, "Highlight colour."),
            ByteField("ColourDisabled", 31, &R::ColourDisabled,
                      "Colour of menu entries the caller may not use."),
        };
        Field baud{"LockedBaud", Kind::Number, 0, 2147483647,
                   "Rate the port is opened at; 0 = the drop file's rate."};
        baud.I32 = &R::LockedBaud;
        v.push_back(baud);
        for (Field f : {
                 FlagField("ConfirmVote", &R::ConfirmVote,
                           "The voting screen asks before a vote counts."),
                 WordField("InactivityTimeout", &R::InactivityTimeout,
                           "Seconds without a key before the caller is sent back; 0 = no limit."),
                 FlagField("ConfirmReturn", &R::ConfirmReturn, "Ask before returning to the BBS."),
                 FlagField("SeveralAddedAnswers", &R::SeveralAddedAnswers,
                           "A caller may add answers and still vote (no: adding ends the turn)."),
                 TextField(
                     "DefaultLanguage", 8, &R::DefaultLanguage,
                     "Language file (name without .VDL) for callers without one; empty = DEFAULT."),
                 FlagField("AliasesEnabled", &R::AliasesEnabled, "Callers are known by aliases."),
                 TextField("PauseSpinner", 6, &R::PauseSpinner,
                           "Characters cycled at the cursor while the door waits for a key."),
                 FlagField("FrameShimmer", &R::FrameShimmer,
                           "Frames are drawn with randomly varying brightness."),
                 FlagField("OwnBoothDeletion", &R::OwnBoothDeletion,
                           "Callers below SysopLevel may delete their own booths."),
                 FlagField("UseFossil", &R::UseFossil,
                           "yes: the caller is on the door's standard input and output; no: a "
                           "serial device."),
                 FlagField("FossilKeepOpen", &R::FossilKeepOpen,
                           "Use the standard-input link as the BBS left it (implies UseFossil)."),
                 ByteField("AutoVoteLimit", 255, &R::AutoVoteLimit,
                           "Most booths shown in one automatic run; 0 = no limit."),
                 CharField("BracketLeft", &R::BracketLeft, "Left bracket of answer boxes."),
                 CharField("BracketRight", &R::BracketRight, "Right bracket of answer boxes."),
                 FlagField("NewestFirst", &R::NewestFirst,
                           "Booth lists start at the newest booth."),
                 FlagField("SeveralVotesAllowed", &R::SeveralVotesAllowed,
                           "Booth creation offers several votes per caller."),
                 FlagField("UpdateCommentAliases", &R::UpdateCommentAliases,
                           "A caller's new alias is also put on the comments already written."),
                 FlagField("MultiNode", &R::MultiNode,
                           "Several nodes may run the door at once on the same files (local "
                           "file system only); no: one node at a time, others are refused."),
                 FlagField("Byte127Backspace", &R::Byte127Backspace,
                           "yes: byte 127 from the caller is Backspace (PuTTY, xterm, most "
                           "terminals of today); no: Delete (CP437 BBS terminals such as "
                           "SyncTERM, NetRunner). /U makes it Backspace either way."),
             })
            v.push_back(f);
        return v;
    }();
    return fields;
}

bool ParseDecimal(std::string_view s, std::int64_t* out) {
    if (s.empty() || s.size() > 12) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

std::string RangeText(const Field& f) {
    return std::to_string(f.Min) + " to " + std::to_string(f.Max);
}

// Sets one field from its text; returns the reason when the value is refused.
std::string SetField(const Field& f, std::string_view value, ConfigRecord* r) {
    // Quotes keep leading and trailing blanks, and allow an empty character.
    bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (quoted) value = value.substr(1, value.size() - 2);
    const std::string name = f.Name;
    switch (f.Type) {
    case Kind::Flag:
        if (SameIgnoringCase(value, "yes")) {
            r->*f.U8 = 1;
        } else if (SameIgnoringCase(value, "no")) {
            r->*f.U8 = 0;
        } else {
            return name + " must be yes or no";
        }
        return "";
    case Kind::Number: {
        std::int64_t n = 0;
        if (!ParseDecimal(value, &n) || n < f.Min || n > f.Max)
            return name + " must be a number from " + RangeText(f);
        if (f.U8) r->*f.U8 = static_cast<std::uint8_t>(n);
        if (f.U16) r->*f.U16 = static_cast<std::uint16_t>(n);
        if (f.I32) r->*f.I32 = static_cast<std::int32_t>(n);
        return "";
    }
    case Kind::Char: {
        bool ok = true;
        std::string c = Utf8ToCp437(value, &ok);
        if (!ok) return name + " holds a character that code page 437 does not have";
        std::int64_t code = 0;
        if (c.size() == 1) {
            r->*f.U8 = static_cast<std::uint8_t>(c[0]);
        } else if (!quoted && c.size() <= 3 && ParseDecimal(c, &code) && code <= 255) {
            r->*f.U8 = static_cast<std::uint8_t>(code);
        } else {
            return name + " must be one character (or its code as two or three digits)";
        }
        return "";
    }
    case Kind::Text: {
        bool ok = true;
        std::string s = Utf8ToCp437(value, &ok);
        if (!ok) return name + " holds a character that code page 437 does not have";
        if (s.find('\0') != std::string::npos) return name + " holds a NUL byte";
        if (static_cast<std::int64_t>(s.size()) > f.Max) {
            if (name == "DefaultLanguage") return "a language name may have at most 8 characters";
            if (name == "PauseSpinner") return "the spinner may have at most 6 characters";
            return name + " may have at most " + std::to_string(f.Max) + " characters";
        }
        r->*f.Str = std::move(s);
        return "";
    }
    }
    return "";
}

std::string ShowText(std::string_view cp437) {
    std::string s = Cp437ToUtf8(cp437, false);
    bool needsQuotes = !s.empty() && (s.front() == ' ' || s.back() == ' ' ||
                                      (s.size() >= 2 && s.front() == '"' && s.back() == '"'));
    return needsQuotes ? "\"" + s + "\"" : s;
}

std::string ShowValue(const Field& f, const ConfigRecord& r) {
    switch (f.Type) {
    case Kind::Flag:
        return r.*f.U8 ? "yes" : "no";
    case Kind::Number:
        return std::to_string(f.U8 ? r.*f.U8 : f.U16 ? r.*f.U16 : r.*f.I32);
    case Kind::Char: {
        std::uint8_t c = r.*f.U8;
        if (c < 32) return (c < 10 ? "0" : "") + std::to_string(c);
        if (c == ' ') return "\" \"";
        return Cp437ToUtf8(std::string(1, static_cast<char>(c)), false);
    }
    case Kind::Text:
        return ShowText(r.*f.Str);
    }
    return "";
}

} // namespace

bool CompileConfigText(std::string_view text, ConfigRecord* record, ConfigTextError* error) {
    *record = ConfigRecord{};
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::set<std::string> seen;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        std::size_t end = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;

        auto fail = [&](std::string reason) {
            *error = ConfigTextError{lineNo, std::move(reason)};
            return false;
        };
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected Name = value");
        std::string_view name = TrimBlanks(line.substr(0, eq));
        std::string_view value = TrimBlanks(line.substr(eq + 1));
        const Field* field = nullptr;
        for (const Field& f : Fields())
            if (SameIgnoringCase(name, f.Name)) field = &f;
        if (field == nullptr) return fail("unknown field " + std::string(name));
        if (!seen.insert(field->Name).second)
            return fail(std::string(field->Name) + " is given twice");
        if (std::string reason = SetField(*field, value, record); !reason.empty())
            return fail(reason);
    }
    record->Version = kConfigVersion;
    return true;
}

std::string DumpConfigText(const ConfigRecord& record) {
    std::string out;
    if (record.Version != kConfigVersion)
        out += "; This file is of version " + std::to_string(record.Version) +
               ", which the door refuses; compiling this text writes version 2.\n";
    for (const Field& f : Fields()) {
        out += std::string("; ") + f.Help + "\n";
        out += std::string(f.Name) + " = " + ShowValue(f, record) + "\n";
    }
    return out;
}

std::string ConfigTextHelp() {
    std::string out =
        "The configuration text has one line per field:  Name = value\n"
        "Lines starting with ; or # are comments; blank lines are ignored. Field names may be\n"
        "written in any case; each field may appear once; fields left out are 0, no or empty.\n"
        "Text is UTF-8 and must be made of code page 437 characters. Put a value in double\n"
        "quotes to keep blanks at its ends. Flags are yes or no; numbers are decimal;\n"
        "a character is written as itself (\" \" for a blank) or as its code in two or three\n"
        "digits (07, 064).\n\nFields:\n";
    for (const Field& f : Fields()) {
        std::string kind;
        switch (f.Type) {
        case Kind::Flag:
            kind = "yes/no";
            break;
        case Kind::Number:
            kind = RangeText(f);
            break;
        case Kind::Char:
            kind = "character";
            break;
        case Kind::Text:
            kind = "text, at most " + std::to_string(f.Max) + " characters";
            break;
        }
        out += "  " + std::string(f.Name) + " (" + kind + ")\n      " + f.Help + "\n";
    }
    out += "\nColours are 0-15 (8-15 bright) plus 16 to blink; backgrounds are 0-7.\n";
    return out;
}

} // namespace zv
