/*
 * Turns the text form of a language file into a LanguageImage and back, and checks each string
 * against the room the door's screens give it. CompileLanguageSource reads the source line by
 * line: the name, keys and unused lines set the header fields, and each numbered line sets one
 * string through ParseQuoted, which turns escapes and UTF-8 into CP437 bytes. The finished image
 * then has to pass CheckLanguageImage. DumpLanguageSource writes an image back out, quoting each
 * string with Quote and putting a comment above it that gives the string's place from the place
 * table. CheckStringPlaces measures each string with every place-holder at its widest, and also
 * tests pairs of strings that share a row.
 */
#include "door/language_source.h"
#include "platform/text.h"

#include "door/text_routines.h"
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zv {

namespace {

// ---- places ----------------------------------------------------------------------------

constexpr int kLog = 255; // log lines wrap in the log; only the ShortString bounds them

// One row of kPlaces: strings First through Last share one place. In the table below, the first
// number of a place is the widest the string may be, in columns. The second is how many lines it
// may fill at 13 columns, where 0 means no such check, and the text describes its use.
struct PlaceEntry {
    int First, Last;
    StringPlace Place;
};

// Widths follow the screens: menu fields and bars, 10-, 13- and 16-column labels, 27-column
// boxes, centred rows of 78 columns, the creation frame (columns 11..71), row 24.
constexpr PlaceEntry kPlaces[] = {
    {1, 2, {3, 0, "Yes / No in yes-no questions (3-place box)"}},
    {3, 6, {24, 0, "main menu items 1-4"}},
    {7, 7, {24, 0, "main menu item 5 for sysops; sysop menu title"}},
    {8, 8, {24, 0, "main menu item 6 (setup); setup menu title"}},
    {9, 9, {24, 0, "main menu item 7, back to the BBS"}},
    {10, 10, {16, 0, "sysop menu item 1, delete a booth; main menu item 5 for users"}},
    {11, 12, {16, 0, "sysop menu items 2 (lock out) and 3 (log)"}},
    {13, 13, {16, 0, "leave the sysop or setup menu"}},
    {14, 14, {16, 0, "setup menu item 1, about; main menu item 6 when there is no setup"}},
    {15, 16, {16, 0, "setup menu items 2 (alias) and 3 (language)"}},
    {17, 17, {76, 0, "main menu hint, row 22"}},
    {18, 18, {50, 3, "press-a-key prompt (also in 13-column side boxes)"}},
    {19, 20, {60, 0, "one / several booths not voted in (%H)"}},
    {21, 22, {76, 0, "no new booth, with one / several booths in the door (%A)"}},
    {23, 23, {30, 0, "booth creation: frame title"}},
    {24, 24, {20, 0, "booth creation: abandoned"}},
    {25, 25, {61, 0, "booth creation: booth table full"}},
    {26, 27, {10, 0, "labels before a booth's title and question"}},
    {28, 28, {30, 0, "booth creation: frame title while answers are entered"}},
    {29, 29, {27, 0, "booth creation: answer label (followed by the number)"}},
    {30, 30, {55, 0, "booth creation: may users add answers?"}},
    {31, 31, {31, 0, "booth creation: save the booth?"}},
    {32, 32, {55, 0, "booth creation: hide the creator?"}},
    {33, 33, {26, 0, "saving notice"}},
    {34, 34, {40, 0, "saved notice (follows the saving notice)"}},
    {35, 35, {150, 0, "booth list: no booths to list (26-column lines)"}},
    {36, 37, {25, 0, "booth list: earlier / later pages"}},
    {38, 38, {70, 0, "booth list: number entry prompt"}},
    {39, 41, {74, 0, "booth list titles: delete / vote / results"}},
    {42, 42, {76, 0, "booth list: no such number"}},
    {43, 43, {50, 0, "booth creation: votes per user (3-6)?"}},
    {44, 44, {70, 0, "votes left (followed by the number)"}},
    {45, 45, {74, 0, "comments: how to enter a comment"}},
    {46, 46, {74, 0, "comments: empty comment not saved"}},
    {47, 47, {68, 0, "comments: save the comment?"}},
    {48, 48, {73, 0, "comment screen title (%B)"}},
    {49, 49, {9, 0, "booth number label (followed by the number and \": \")"}},
    {50, 50, {23, 0, "results: creator label"}},
    {51, 51, {60, 0, "comments: press a key for the next page"}},
    {52, 52, {20, 0, "comments: label before the date"}},
    {53, 53, {76, 0, "comments: none yet"}},
    {54, 54, {60, 0, "comments: write one?"}},
    {55, 55, {13, 1, "label before the creation date"}},
    {56, 56, {39, 3, "results: read the comments? (13-column side box)"}},
    {57, 58, {30, 0, "voting: add your own answer / same on a closed booth (sysop)"}},
    {59, 59, {40, 0, "voting: booth number label"}},
    {60, 60, {20, 0, "voting: creator label for a sysop on an anonymous booth"}},
    {61, 61, {30, 0, "voting: the creator of an anonymous booth"}},
    {62, 62, {20, 0, "voting: creator label"}},
    {63, 63, {76, 0, "voting: vote recorded"}},
    {64, 64, {70, 0, "voting: move the bar first"}},
    {65, 65, {27, 0, "setup: new alias prompt"}},
    {66, 66, {76, 0, "voting on new booths: none left"}},
    {67, 67, {60, 0, "offer to create a booth"}},
    {68, 68, {45, 4, "offer to create a booth (13-column side box, with its key box)"}},
    {69, 69, {39, 3, "go on with the next booth? (also in a 13-column side box)"}},
    {70, 70, {64, 0, "farewell line"}},
    {71, 71, {72, 0, "about box line"}},
    {72, 72, {70, 0, "sysop: delete this booth? (%B)"}},
    {73, 73, {76, 0, "sysop: booth deleted"}},
    {74, 74, {76, 0, "sysop: logging is off"}},
    {75, 75, {70, 0, "sysop: delete the log?"}},
    {76, 76, {64, 0, "back to the BBS?"}},
    {78, 78, {76, 0, "row 24: the sysop ends the session"}},
    {79, 79, {68, 0, "row 24 and log: time is up"}},
    {80, 80, {76, 0, "row 24: idle too long"}},
    {81, 82, {12, 0, "results side box heading lines"}},
    {83, 83, {50, 0, "voting box hint in the bottom frame"}},
    {84, 85, {27, 0, "sysop: name to lock out / locked out"}},
    {86, 86, {70, 0, "voting: confirm the vote"}},
    {87, 88, {24, 0, "vote in it / them now? (after 19 / 20)"}},
    {89, 90, {36, 0, "chat help, row 24 left / right"}},
    {91, 91, {66, 0, "alias: use this name? (%T)"}},
    {92, 92, {66, 0, "alias: name taken"}},
    {94, 94, {22, 0, "title of the sysop and BBS box"}},
    {95, 95, {76, 0, "booth list: how to choose"}},
    {96, 99, {61, 0, "booth creation: several votes explained, lines 1-4"}},
    {100, 100, {54, 0, "booth creation: several votes explained, line 5 (a question)"}},
    {104, 104, {76, 0, "title of the language choice (default language)"}},
    {105, 118, {kLog, 0, "log line"}},
    {120, 123, {kLog, 0, "log line"}},
    {124, 124, {76, 0, "notice before the ANSI test (default language)"}},
    {125, 125, {76, 0, "start-up notice (default language)"}},
};

// Built once, on first use. Every slot starts as "not used" with a limit of 0, and the kPlaces
// rows then fill their ranges. Slots that no row names (0, 77, 93, 101-103 and 119) keep the 0:
// CheckStringPlaces skips them, and DumpLanguageSource prints them without a limit.
const std::array<StringPlace, kLanguageStrings + 1>& PlaceTable() {
    static const std::array<StringPlace, kLanguageStrings + 1> table = [] {
        std::array<StringPlace, kLanguageStrings + 1> t{};
        for (auto& s : t)
            s = StringPlace{0, 0, "not used by the door"};
        for (const PlaceEntry& e : kPlaces)
            for (int n = e.First; n <= e.Last; ++n)
                t[static_cast<std::size_t>(n)] = e.Place;
        return t;
    }();
    return table;
}

// The text as the door may show it at its widest: every place-holder filled to its limit.
// %T holds an alias, an answer or a name, none longer than 30.
std::string Widest(std::string_view s) {
    // Example: "Hello %u, %a booths" becomes "Hello ", 30 W, ", ", 2 W and " booths", which is 6 +
    // 30 + 2 + 2 + 7 = 47 columns. A "%" at the very end is dropped.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 1 >= s.size()) break;
        const char c = UpperAscii(s[i + 1]);
        int width = c == 'U'               ? 30
                    : c == 'B'             ? 20
                    : c == 'T'             ? 30
                    : c == 'S'             ? 26
                    : c == 'L'             ? 15
                    : c == 'A' || c == 'H' ? 2
                                           : -1;
        if (width < 0) continue; // the "%" goes, the character stays
        out.append(static_cast<std::size_t>(width), 'W');
        // Skips the place-holder letter, which has already been replaced by the W run.
        ++i;
    }
    return out;
}

// Collects the lines the text takes at 13 columns as CentreWrapLine lays them out. It stops at 64
// lines, which is already more than any Lines13 limit in the table.
std::vector<std::string> LinesAt13(std::string text) {
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < 64)
        lines.push_back(CentreWrapLine(text, 13));
    return lines;
}

// ---- source ------------------------------------------------------------------------------

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks a character that is not a hexadecimal digit; both \x escapes and the unused line
    // test for it.
    return -1;
}

// Parses `"..."` at the start of rest into CP437 bytes; rest must end after the quote.
bool ParseQuoted(std::string_view rest, std::string& out, std::string& why) {
    // The caller passes rest already trimmed, so the opening quote must be its first character.
    if (rest.empty() || rest.front() != '"') {
        why = "expected a text in double quotes";
        return false;
    }
    // out is cleared first; on failure it may still hold the part read so far.
    out.clear();
    std::size_t i = 1;
    while (true) {
        if (i >= rest.size()) {
            why = "the closing double quote is missing";
            return false;
        }
        char c = rest[i];
        if (c == '"') {
            ++i;
            break;
        }
        // Escapes supply the bytes a plain source line cannot carry, such as ESC (\e) and line
        // breaks; Quote writes the same escapes.
        if (c == '\\') {
            if (i + 1 >= rest.size()) {
                why = "a backslash ends the line";
                return false;
            }
            char e = rest[i + 1];
            i += 2;
            switch (e) {
            case '"':
            case '\\':
                out += e;
                break;
            case 'e':
                out += '\x1b';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // i is already past the x, so the two digits are rest[i] and rest[i + 1]; \x41
                // gives byte 0x41. Both digits must be there, and a single digit fails.
                int hi = i < rest.size() ? HexDigit(rest[i]) : -1;
                int lo = i + 1 < rest.size() ? HexDigit(rest[i + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    why = "\\x needs two hexadecimal digits";
                    return false;
                }
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                why = std::string("unknown escape \\") + e;
                return false;
            }
            continue;
        }
        std::size_t at = i;
        // Any other character is read as UTF-8 and must have a CP437 code; a U+FFFD result is
        // refused without a lookup. The message quotes the character's bytes and its column,
        // counting the opening quote as column 1.
        char32_t cp = DecodeUtf8(rest, i);
        int b = cp == 0xFFFD ? -1 : UnicodeToCp437(cp);
        if (b < 0) {
            why = "character \"" + std::string(rest.substr(at, i - at)) +
                  "\" has no CP437 code (column " + std::to_string(at + 1) + " of the text)";
            return false;
        }
        out += static_cast<char>(b);
    }
    // Blanks after the closing quote are allowed. Any other text, a trailing # comment included,
    // is an error.
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    if (i < rest.size()) {
        why = "unexpected text after the closing double quote";
        return false;
    }
    return true;
}

// Writes the quoted form that ParseQuoted reads. It uses the eight named escapes, \xHH with
// upper-case digits for the other control bytes and for 127 and 255, and the UTF-8 form of the
// CP437 character for every other byte.
std::string Quote(std::string_view cp437) {
    std::string out = "\"";
    for (char c : cp437) {
        auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case 27:
            out += "\\e";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\a':
            out += "\\a";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\t':
            out += "\\t";
            continue;
        }
        if (b < 32 || b == 127 || b == 255) {
            // Room for the four characters of \xHH and the terminating NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            AppendCp437AsUtf8(out, b);
        }
    }
    return out + "\"";
}

} // namespace

// Numbers outside 1..125 get a place with limit 0, so callers skip them just as they skip unused
// strings.
const StringPlace& PlaceOfString(int n) {
    static const StringPlace none{0, 0, "no such string"};
    if (n < 1 || n > kLanguageStrings) return none;
    return PlaceTable()[static_cast<std::size_t>(n)];
}

// Collects every problem rather than stopping at the first. Strings are measured through Widest,
// so the limits hold even for the longest values the place-holders can take.
std::vector<std::string> CheckStringPlaces(const LanguageImage& image) {
    std::vector<std::string> problems;
    auto widest = [&](int n) { return Widest(image.Strings[static_cast<std::size_t>(n)]); };
    auto len = [&](int n) { return static_cast<int>(widest(n).size()); };
    for (int n = 1; n <= kLanguageStrings; ++n) {
        const StringPlace& p = PlaceOfString(n);
        // Unused places (limit 0) are neither measured nor required to have text.
        if (p.MaxLength == 0) continue;
        std::string name = "string " + std::to_string(n) + " (" + p.Use + ")";
        std::string text = widest(n);
        // An empty string in a used place is reported on its own; only strings with text are
        // compared with the column limit.
        if (image.Strings[static_cast<std::size_t>(n)].empty())
            problems.push_back(name + " is empty");
        else if (static_cast<int>(text.size()) > p.MaxLength)
            problems.push_back(name + ": " + std::to_string(text.size()) + " columns, at most " +
                               std::to_string(p.MaxLength));
        if (p.Lines13 > 0) {
            // The side boxes show 68 with its key box, 49 with the booth number after it.
            std::string laid = n == 68 ? text + " [   ]" : text;
            auto lines = LinesAt13(laid);
            if (static_cast<int>(lines.size()) > p.Lines13)
                problems.push_back(name + ": " + std::to_string(lines.size()) +
                                   " lines at 13 columns, at most " + std::to_string(p.Lines13));
            // The five-character "[   ]" must appear whole on one wrapped line; if wrapping breaks
            // it, no line contains it.
            if (n == 68 && std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
                    return l.find("[   ]") != std::string::npos;
                }))
                problems.push_back(name + ": its key box is split across lines at 13 columns");
        }
    }
    // Pairs that share a row or overwrite each other.
    if (LinesAt13(widest(49) + "05: ").size() > 1)
        problems.push_back("string 49 with the booth number does not fit one 13-column line");
    // Each rule below reflects two strings that share screen space, and len measures their widest
    // form. Example: with string 23 at 20 columns and string 28 at 22, string 24 may take at most
    // 53 - 22 = 31 columns.
    if (len(28) < len(23))
        problems.push_back("string 28 is written over string 23 and must be at least as long");
    if (len(24) + std::max(len(23), len(28)) > 53)
        problems.push_back("strings 23/28 and 24 overlap in the creation frame's top line");
    // Example: a 6-column string 29 needs string 31 to be at least 10 columns.
    if (len(29) + 4 > len(31))
        problems.push_back("string 31 must be 4 longer than string 29 (its blanking clears the "
                           "answer lines)");
    // Strings 19 and 20 each share a centred row with the question that follows, 87 or 88, so each
    // pair must fit within 69 columns.
    if (len(19) + len(87) > 69 || len(20) + len(88) > 69)
        problems.push_back("strings 19+87 or 20+88 do not fit one centred row");
    if (len(89) + len(90) > 74) problems.push_back("strings 89 and 90 overlap on row 24");
    return problems;
}

bool CompileLanguageSource(std::string_view source, LanguageImage& image, SourceError& error) {
    image = LanguageImage{};
    // seenAt holds the line each string came from. Line numbers start at 1, so 0 means not yet
    // seen; nameLine, keysLine and unusedLine use the same rule.
    std::array<int, kLanguageStrings + 1> seenAt{};
    int nameLine = 0, keysLine = 0, unusedLine = 0;
    int lineNo = 0;
    auto fail = [&](int line, std::string msg) {
        error = SourceError{line, std::move(msg)};
        return false;
    };
    std::size_t pos = 0;
    // Lines end at \n, and the last line may have none. After trimming, blank lines and lines that
    // start with # are skipped.
    while (pos < source.size()) {
        std::size_t nl = source.find('\n', pos);
        std::string_view raw =
            source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? source.size() : nl + 1;
        ++lineNo;
        std::string_view line = TrimBlanks(raw);
        if (line.empty() || line.front() == '#') continue;
        // The first blank splits the keyword from its argument. A line with no blank has an empty
        // argument, which every keyword then refuses.
        std::size_t sp = line.find_first_of(" \t");
        std::string_view word = line.substr(0, sp);
        std::string_view rest =
            sp == std::string_view::npos ? std::string_view{} : TrimBlanks(line.substr(sp));
        std::string why;
        if (word == "name") {
            if (nameLine)
                return fail(lineNo, "a second name (the first is on line " +
                                        std::to_string(nameLine) + ")");
            nameLine = lineNo;
            if (!ParseQuoted(rest, image.Name, why)) return fail(lineNo, why);
            if (image.Name.size() > static_cast<std::size_t>(kLanguageNameMax))
                return fail(lineNo, "the name is longer than 15 characters");
        } else if (word == "keys") {
            if (keysLine)
                return fail(lineNo, "a second keys line (the first is on line " +
                                        std::to_string(keysLine) + ")");
            keysLine = lineNo;
            // Keys are taken as they stand, without quotes: exactly 16 characters A-Z, so a blank
            // inside the list also fails.
            if (rest.size() != 16) return fail(lineNo, "keys needs exactly 16 letters");
            for (char c : rest)
                if (c < 'A' || c > 'Z') return fail(lineNo, "keys must be upper-case letters A-Z");
            image.HotKeys = std::string(rest);
        } else if (word == "unused") {
            if (unusedLine) return fail(lineNo, "a second unused line");
            unusedLine = lineNo;
            // Each byte is two hexadecimal digits followed by a blank or the end of the line, so
            // "0A 1B" gives two bytes while "0A1B" or "A" fails. The count check stops the loop
            // before a 22nd byte would be stored.
            std::size_t count = 0, i = 0;
            while (i < rest.size()) {
                if (rest[i] == ' ' || rest[i] == '\t') {
                    ++i;
                    continue;
                }
                int hi = HexDigit(rest[i]);
                int lo = i + 1 < rest.size() ? HexDigit(rest[i + 1]) : -1;
                bool ends = i + 2 >= rest.size() || rest[i + 2] == ' ' || rest[i + 2] == '\t';
                if (hi < 0 || lo < 0 || !ends || count >= image.Unused.size())
                    return fail(lineNo, "unused needs 21 bytes as two-digit hexadecimal numbers");
                image.Unused[count++] = static_cast<std::uint8_t>(hi * 16 + lo);
                i += 2;
            }
            if (count != image.Unused.size())
                return fail(lineNo, "unused needs 21 bytes as two-digit hexadecimal numbers");
        } else {
            // Any other word must be a decimal string number, and leading zeros are allowed (007
            // is 7). The n > 1000 test stops the sum before it can overflow: 1234 reaches the
            // range check and fails there, while 12345 fails as an unknown word.
            int n = 0;
            for (char c : word) {
                if (c < '0' || c > '9' || n > 1000)
                    return fail(lineNo, "expected name, keys, unused or a string number, not \"" +
                                            std::string(word) + "\"");
                n = n * 10 + (c - '0');
            }
            if (n < 1 || n > kLanguageStrings)
                return fail(lineNo, "string number " + std::to_string(n) + " is not in 1..125");
            if (seenAt[static_cast<std::size_t>(n)])
                return fail(lineNo, "string " + std::to_string(n) + " again (first on line " +
                                        std::to_string(seenAt[static_cast<std::size_t>(n)]) + ")");
            seenAt[static_cast<std::size_t>(n)] = lineNo;
            std::string& text = image.Strings[static_cast<std::size_t>(n)];
            // The text is parsed straight into the image's slot for string n.
            if (!ParseQuoted(rest, text, why)) return fail(lineNo, why);
            if (text.size() > static_cast<std::size_t>(kLanguageStringMax))
                return fail(lineNo, "string " + std::to_string(n) + " is " +
                                        std::to_string(text.size()) + " bytes; at most 255");
        }
    }
    // All 125 strings must be given, including those the door does not use; only the unused line
    // is optional.
    if (!nameLine) return fail(0, "the name line is missing");
    if (!keysLine) return fail(0, "the keys line is missing");
    for (int n = 1; n <= kLanguageStrings; ++n)
        if (!seenAt[static_cast<std::size_t>(n)])
            return fail(0, "string " + std::to_string(n) + " is missing");
    // The total is checked last, because strings of at most 255 bytes each can still add up to
    // more than the 5121-byte text area.
    std::string limits = CheckLanguageImage(image);
    if (!limits.empty()) return fail(0, limits);
    return true;
}

// Writes the image as source that CompileLanguageSource reads back: the keys bare, the name and
// every string quoted, and each string under a comment naming its place.
std::string DumpLanguageSource(const LanguageImage& image) {
    std::string out = "# ZAV-Vote language source (compile with zavvote-lang)\n";
    out += "name " + Quote(image.Name) + "\n";
    out += "keys ";
    for (char c : image.HotKeys)
        AppendCp437AsUtf8(out, static_cast<unsigned char>(c));
    out += "\n";
    // The unused line is written only when some byte is not zero. Compiling a source without it
    // leaves all 21 bytes zero, so the image comes back the same.
    bool anyUnused = false;
    for (auto b : image.Unused)
        anyUnused = anyUnused || b != 0;
    if (anyUnused) {
        out += "unused";
        for (auto b : image.Unused) {
            // Room for a blank, two upper-case digits and the NUL.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            out += hex;
        }
        out += "\n";
    }
    for (int n = 1; n <= kLanguageStrings; ++n) {
        const StringPlace& p = PlaceOfString(n);
        out += "\n# " + std::string(p.Use);
        // A limit is shown only for used places narrower than 255 columns; log lines (255) and
        // unused strings (0) get only their use.
        if (p.MaxLength > 0 && p.MaxLength < kLanguageStringMax)
            out += " (at most " + std::to_string(p.MaxLength) + ")";
        out += "\n" + std::to_string(n) + " " + Quote(image.Strings[static_cast<std::size_t>(n)]) +
               "\n";
    }
    return out;
}

} // namespace zv
