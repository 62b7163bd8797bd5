/*
 * Turns the sysop's Name = value text into a ConfigRecord and prints a record back as such text,
 * both by walking the field table. CompileConfigText splits the input into lines, matches each
 * name to a row and hands the value to SetField. SetField parses the value according to the row's
 * kind and range; the first refusal stops the run with a line number and reason. DumpConfigText
 * and ShowValue write each value so that SetField reads it back unchanged, which is why blanks,
 * quotes and low character codes get special forms. ConfigTextHelp describes the same format from
 * the same rows.
 */
#include "config/config_text.h"
#include "config/config_layout.h"
#include "platform/text.h"

#include "platform/cp437.h"

#include <charconv>
#include <cstdint>
#include <set>
#include <vector>

namespace zv {

namespace {

using Field = ConfigField;
using Kind = ConfigKind;

bool ParseDecimal(std::string_view s, std::int64_t* out) {
    // At most 12 characters, and from_chars must consume all of them: "12x", " 5" and "+5" fail,
    // while "-5" parses and is left to the caller's range check.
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
    // Only a matching pair at both ends is removed: a lone " stays as the value itself.
    if (quoted) value = value.substr(1, value.size() - 2);
    const std::string name = f.Name;
    switch (f.Kind) {
    case Kind::Flag:
        // Case is ignored and a quoted "yes" works too; the byte is always stored as 1 or 0.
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
        // e.g. CreateLevel = 70000 or ColourBarBack = 8 is refused with the row's range, 0 to
        // 65535 or 0 to 7.
        if (!ParseDecimal(value, &n) || n < f.Min || n > f.Max)
            return name + " must be a number from " + RangeText(f);
        SetFieldNumber(f, n, r);
        return "";
    }
    case Kind::Char: {
        bool ok = true;
        // Converting first makes a character one CP437 byte however many UTF-8 bytes it took.
        std::string c = Utf8ToCp437(value, &ok);
        if (!ok) return name + " holds a character that code page 437 does not have";
        std::int64_t code = 0;
        // A single byte is always the character itself, so "7" is the digit seven; a code needs
        // two or three digits: "07" gives 7, "064" gives 64, "256" is refused, and quoted digits
        // are never read as a code.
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
        // The length limit is checked on the converted string, so it counts CP437 characters, not
        // UTF-8 bytes.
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
    // Quotes are added exactly where SetField would otherwise lose something: a blank at either
    // end, or a value that itself starts and ends with ", e.g. "a" is printed as ""a"" and reads
    // back as "a".
    bool needsQuotes = !s.empty() && (s.front() == ' ' || s.back() == ' ' ||
                                      (s.size() >= 2 && s.front() == '"' && s.back() == '"'));
    return needsQuotes ? "\"" + s + "\"" : s;
}

std::string ShowValue(const Field& f, const ConfigRecord& r) {
    switch (f.Kind) {
    case Kind::Flag:
        // Any nonzero byte prints as yes, so dumping and recompiling turns e.g. a stored 5 into 1.
        return r.*f.U8 ? "yes" : "no";
    case Kind::Number:
        return std::to_string(FieldNumber(f, r));
    case Kind::Char: {
        std::uint8_t c = r.*f.U8;
        // Codes below 32 always get two digits (7 prints as 07, 0 as 00), since a single digit
        // would read back as that digit character.
        if (c < 32) return (c < 10 ? "0" : "") + std::to_string(c);
        // A bare blank would be trimmed away on reading, so it is quoted.
        if (c == ' ') return "\" \"";
        return Cp437ToUtf8(std::string(1, static_cast<char>(c)), false);
    }
    case Kind::Text:
        return ShowText(r.*f.Str);
    }
    return "";
}

} // namespace

// Starting from defaults is what makes omitted fields 0, no or empty; on failure the record keeps
// the fields set before the bad line.
bool CompileConfigText(std::string_view text, ConfigRecord* record, ConfigTextError* error) {
    *record = DefaultConfigRecord();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::set<std::string> seen;
    int lineNo = 0;
    while (!text.empty()) {
        // Counted before skipping, so blank and comment lines keep reported numbers equal to the
        // editor's.
        ++lineNo;
        std::size_t end = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;

        auto fail = [&](std::string reason) {
            *error = ConfigTextError{lineNo, std::move(reason)};
            return false;
        };
        // Split at the first =, so a value may itself contain =.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected Name = value");
        std::string_view name = TrimBlanks(line.substr(0, eq));
        std::string_view value = TrimBlanks(line.substr(eq + 1));
        const Field* field = nullptr;
        for (const Field& f : ConfigFields())
            if (SameIgnoringCase(name, f.Name)) field = &f;
        if (field == nullptr) return fail("unknown field " + std::string(name));
        // seen holds the table's spelling, so SysopName and sysopname on two lines count as the
        // same field.
        if (!seen.insert(field->Name).second)
            return fail(std::string(field->Name) + " is given twice");
        if (std::string reason = SetField(*field, value, record); !reason.empty())
            return fail(reason);
    }
    // Set whatever the defaults held, so a compiled record always carries the version the door
    // accepts.
    record->Version = kConfigVersion;
    return true;
}

std::string DumpConfigText(const ConfigRecord& record) {
    std::string out;
    if (record.Version != kConfigVersion)
        out += "; This file is of version " + std::to_string(record.Version) +
               ", which the door refuses; compiling this text writes version 2.\n";
    for (const Field& f : ConfigFields()) {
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
    for (const Field& f : ConfigFields()) {
        std::string kind;
        switch (f.Kind) {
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
