// The readable configuration text of zavvote-config: the shipped file, round trips through
// the binary record, and the refusal of every kind of bad line with its line number.

#include "config/config_file.h"
#include "config/config_text.h"
#include "platform/cp437.h"
#include "test_support.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zv {
namespace {

std::string ShippedText() {
    // Read in binary so the line ends stay exactly as shipped. A missing file fails the test, and
    // an empty string is returned.
    std::ifstream f(std::string(ZV_SOURCE_DIR) + "/door/VADEVOZ.CFG.txt", std::ios::binary);
    EXPECT_TRUE(f.good());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

ConfigRecord Compile(std::string_view text) {
    ConfigRecord r;
    ConfigTextError e;
    // On failure the message carries the compiler's line and reason, and r is returned as the
    // compiler left it.
    EXPECT_TRUE(CompileConfigText(text, &r, &e)) << "line " << e.Line << ": " << e.Reason;
    return r;
}

TEST(ConfigTextTest, TheShippedConfigurationCompilesToSensibleSettings) {
    const ConfigRecord r = Compile(ShippedText());
    EXPECT_EQ(r.Version, 2);
    EXPECT_LE(r.AddAnswerLevel, r.CreateLevel);
    EXPECT_LE(r.CreateLevel, r.SysopLevel);
    EXPECT_GT(r.SysopLevel, 0);
    EXPECT_EQ(r.BracketLeft, '[');
    EXPECT_EQ(r.BracketRight, ']');
    EXPECT_FALSE(r.PauseSpinner.empty());
    EXPECT_GT(r.InactivityTimeout, 0);
    EXPECT_TRUE(r.ConfirmVote && r.ConfirmReturn);
    EXPECT_FALSE(r.DefaultLanguage.empty());
    EXPECT_FALSE(r.SysopName.empty());
    // Readable: no colour is drawn black on the black screen, and the bar's text differs
    // from its background.
    for (std::uint8_t c :
         {r.ColourUpper, r.ColourLower, r.ColourDigit, r.ColourPunct, r.ColourOther, r.ColourPrompt,
          r.ColourFrame, r.ColourInput, r.ColourHighlight, r.ColourDisabled})
        EXPECT_NE(c & 15, 0);
    // Only the foreground's low three bits are compared because the bar background runs from 0 to
    // 7.
    EXPECT_NE(r.ColourBarFore & 7, r.ColourBarBack);
}

TEST(ConfigTextTest, EveryFieldOfTheShippedFileIsWrittenAndCommented) {
    const std::string text = ShippedText();
    // The dump of an empty record is used only for its field names; each line that is not a
    // comment starts with "Name =".
    const std::string dump = DumpConfigText(ConfigRecord{});
    std::istringstream lines(dump);
    std::string line;
    int fields = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ';') continue;
        const std::string name = line.substr(0, line.find(" ="));
        ++fields;
        // Searching for "\nName =" requires the field to start a line other than the file's first.
        const std::size_t at = text.find("\n" + name + " =");
        ASSERT_NE(at, std::string::npos) << name << " missing from the shipped file";
        // Above the field, past the other fields of its group, is a comment.
        std::size_t lineStart = at;
        // Walks back over the group's other "Name = value" lines. It stops at a line starting with
        // ';', at a line without " = " (such as a blank one), or at the start of the text.
        do {
            lineStart = text.rfind('\n', lineStart - 1);
        } while (lineStart != std::string::npos && lineStart > 0 &&
                 text.find(" = ", lineStart) < text.find('\n', lineStart + 1) &&
                 text[lineStart + 1] != ';');
        ASSERT_NE(lineStart, std::string::npos) << name;
        EXPECT_EQ(text[lineStart + 1], ';') << name;
        EXPECT_NE(ConfigTextHelp().find("  " + name + " ("), std::string::npos) << name;
    }
    // The dump writes 43 fields, one per field of the record.
    EXPECT_EQ(fields, 43) << "every field of the record";
}

TEST(ConfigTextTest, DumpThenCompileGivesTheSameRecord) {
    // Edge values for quoting and range: leading and trailing spaces, quotes, bytes outside ASCII,
    // an empty string, a ';' inside a value, the largest 16- and 32-bit numbers, and
    // FossilKeepOpen on with UseFossil off.
    ConfigRecord tricky = Compile(ShippedText());
    tricky.SysopName = " Lead and trail ";
    tricky.BbsName = "\"Quoted\" \x82t\xE9 \xB0\xDB\x01";
    tricky.DefaultLanguage = "";
    tricky.PauseSpinner = "\xB0\xB1\xB2\xDB ;";
    tricky.FilterMaskChar = ' ';
    tricky.BracketLeft = '"';
    tricky.BracketRight = '#';
    tricky.CreateLevel = 65535;
    tricky.LockedBaud = 2147483647;
    tricky.ColourBarBack = 7;
    tricky.FossilKeepOpen = 1;
    tricky.UseFossil = 0;
    const std::vector<std::uint8_t> chars = {0, 7, 31, '5', ';', 127, 255};
    // Each mask character is tried in turn: control bytes, a digit, ';', 127 and 255 must all be
    // dumped in a form that compiles back to the same encoded bytes.
    for (std::uint8_t c : chars) {
        tricky.FilterMaskChar = c;
        const ConfigRecord back = Compile(DumpConfigText(tricky));
        EXPECT_EQ(EncodeConfigRecord(back), EncodeConfigRecord(tricky)) << int(c);
    }
    const ConfigRecord empty = Compile(DumpConfigText(ConfigRecord{}));
    EXPECT_EQ(EncodeConfigRecord(empty), EncodeConfigRecord(ConfigRecord{}));
}

TEST(ConfigTextTest, LayoutOfTheTextIsForgiving) {
    // Covers a UTF-8 byte order mark, ';' and '#' comments, CRLF and blank lines, a lower-case
    // name, and spaces around '='. It also covers a quoted value keeping its spaces, YES, a
    // numeric character code, a UTF-8 character turned into its code page 437 byte, and '=' as a
    // value.
    const ConfigRecord r = Compile("\xEF\xBB\xBF; comment\r\n"
                                   "# another\r\n"
                                   "\r\n"
                                   "  sysopname   =   Bob Smith  \r\n"
                                   "BBSNAME=\"  spaced  \"\r\n"
                                   "ColourFrame = 31\n"
                                   "UseFossil = YES\n"
                                   "BracketLeft = 064\n"
                                   "BracketRight = ░\n"
                                   "FilterMaskChar = =");
    EXPECT_EQ(r.SysopName, "Bob Smith");
    EXPECT_EQ(r.BbsName, "  spaced  ");
    EXPECT_EQ(r.ColourFrame, 31);
    EXPECT_EQ(r.UseFossil, 1);
    // "064" gives code 64, '@', so a leading zero does not switch to octal.
    EXPECT_EQ(r.BracketLeft, '@');
    EXPECT_EQ(r.BracketRight, static_cast<std::uint8_t>("░"_cp[0]));
    EXPECT_EQ(r.FilterMaskChar, '=');
    EXPECT_EQ(r.SysopLevel, 0) << "fields left out are zero";
}

TEST(ConfigTextTest, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* Line;
        const char* Reason; // a piece of the reason
    };
    const Case cases[] = {
        {"Nonsense = 1", "unknown field Nonsense"},
        {"Version = 2", "unknown field"},
        {"SysopLevel", "expected Name = value"},
        {"SysopLevel = 65536", "SysopLevel must be a number from 0 to 65535"},
        {"CreateLevel = -1", "from 0 to 65535"},
        {"AddAnswerLevel = 12abc", "from 0 to 65535"},
        {"AddAnswerLevel =", "from 0 to 65535"},
        {"ColourFrame = 32", "ColourFrame must be a number from 0 to 31"},
        {"ColourBarBack = 8", "ColourBarBack must be a number from 0 to 7"},
        {"BoothExpiryDays = 256", "from 0 to 255"},
        {"LockedBaud = 2147483648", "LockedBaud must be"},
        {"PauseSpinner = 1234567", "spinner may have at most 6 characters"},
        {"SysopName = abcdefghijklmnopqrstuvwxyz0", "SysopName may have at most 26 characters"},
        {"SysopName = \"abcdefghijklmnopqrstuvwxyz \"", "SysopName may have at most 26"},
        {"DefaultLanguage = NEDERLAND", "language name may have at most 8 characters"},
        {"ConfirmVote = maybe", "ConfirmVote must be yes or no"},
        {"ConfirmVote = 1", "yes or no"},
        {"BracketLeft = ab", "BracketLeft must be one character"},
        {"BracketLeft = 256", "one character"},
        {"BracketLeft = \"\"", "one character"},
        {"SysopName = Smile \xF0\x9F\x98\x80", "code page 437"},
        {"bbsname = Day Owl", "BbsName is given twice"},
    };
    for (const Case& c : cases) {
        const std::string text = "; header\nBbsName = Night Owl\n\n" + std::string(c.Line) + "\n";
        ConfigRecord r;
        ConfigTextError e;
        EXPECT_FALSE(CompileConfigText(text, &r, &e)) << c.Line;
        EXPECT_EQ(e.Line, 4) << c.Line;
        EXPECT_NE(e.Reason.find(c.Reason), std::string::npos) << c.Line << " -> " << e.Reason;
    }
}

} // namespace
} // namespace zv
