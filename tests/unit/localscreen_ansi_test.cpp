// The local ANSI interpreter: the colour each sequence arrives at and the screen it leaves.
#include "localscreen/ansi_interpreter.h"
#include "localscreen/local_screen.h"
#include "test_support.h"

#include <ostream>
#include <random>
#include <vector>

namespace zv {
namespace {

// Every cell starts as this fill, so a '.' marks a cell left untouched and a space marks a cell
// the interpreter cleared.
constexpr char kFill = '.';

// One table row: the bytes fed in, the starting cursor, and the colour, cursor and rows expected
// afterwards.
struct AnsiCase {
    const char* Name;
    std::string Input;
    bool AsString = false; // InterpretString instead of byte by byte
    int StartX = 1, StartY = 1;
    int Fore = 7, Back = 0; // what the interpreter returns
    // Zero in X or Y is checked against StartX or StartY instead, because cursor columns and rows
    // start at 1.
    int X = 0, Y = 0;       // cursor afterwards (0: where the case started)
    // Rows that must start with the given text afterwards; every other row of the window
    // must still hold the fill.
    std::vector<std::pair<int, std::string>> Rows = {};
};

std::string Blank(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}
std::string Fill(int n) {
    return std::string(static_cast<std::size_t>(n), kFill);
}

// Every row of a cleared window, row 25 (outside the window) untouched.
std::vector<std::pair<int, std::string>> ClearedWindow() {
    // Rows 1-24 turn to spaces because the test window is rows 1 to 24, and row 25 keeps its fill.
    std::vector<std::pair<int, std::string>> rows;
    for (int r = 1; r <= 24; ++r)
        rows.push_back({r, Blank(80)});
    rows.push_back({25, Fill(80)});
    return rows;
}

// Rows lists only the rows expected to differ from the fill. Example: TabFromColumnEight starts at
// column 8, so the tab blanks columns 8-15, X lands on 16 and the cursor ends at 17.
const std::vector<AnsiCase> kCases = {
    // Colours: the worked results.
    {"Reset", "\x1b[0m", false, 1, 1, 7, 0},
    {"BoldThenColourIsBright", "\x1b[1;33m", false, 1, 1, 14, 0},
    {"BoldAfterColourDoesNotBrighten", "\x1b[33;1m", false, 1, 1, 6, 0},
    {"ResetBoldBackgroundGivesBrightWhite", "\x1b[0;1;44m", false, 1, 1, 15, 1},
    {"BlinkRed", "\x1b[5;31m", false, 1, 1, 132, 0},
    {"BoldAloneBrightensCurrent", "\x1b[0;34m\x1b[1m", false, 1, 1, 9, 0},
    {"EmptySequenceBrightensCurrent", "\x1b[0;32m\x1b[m", false, 1, 1, 10, 0},
    {"ResetWithColourClearsBackground", "\x1b[1;37;44m\x1b[0;31m", false, 1, 1, 4, 0},
    {"BlinkAloneBlinksCurrent", "\x1b[0;36m\x1b[5m", false, 1, 1, 131, 0},
    {"BoldBlinkAlone", "\x1b[0;31m\x1b[1;5m", false, 1, 1, 140, 0},
    {"BoldPersistsAcrossSequences", "\x1b[1m\x1b[32m", false, 1, 1, 10, 0},
    {"OnlyUnknownAttributesBrighten", "\x1b[0;31m\x1b[7;4;38m", false, 1, 1, 12, 0},
    {"ThreeDigitAttributeReadsTwo", "\x1b[0m\x1b[310m", false, 1, 1, 4, 0},
    // Clearing: attribute 2 by either final; form feed.
    {"TwoJClearsWindow", "\x1b[2J", false, 5, 5, 7, 0, 1, 1, ClearedWindow()},
    {"TwoMClearsWindow", "\x1b[2m", false, 5, 5, 7, 0, 1, 1, ClearedWindow()},
    {"FormFeedClearsWindow", "\x0c", false, 5, 5, 7, 0, 1, 1, ClearedWindow()},
    {"FormFeedInsideSequenceGoesOn", "\x1b[1\x0c;31m", false, 5, 5, 12, 0, 1, 1, ClearedWindow()},
    {"ClearToEndOfLine", "\x1b[K", false, 5, 3, 7, 0, 5, 3, {{3, Fill(4) + Blank(76)}}},
    {"ClearToEndOfLineLowerK", "\x1b[k", false, 79, 3, 7, 0, 79, 3, {{3, Fill(78) + "  "}}},
    // Cursor moves, and those refused at the edges.
    {"GotoRowColumn", "\x1b[10;5H", false, 1, 1, 7, 0, 5, 10},
    {"GotoWithF", "\x1b[10;5f", false, 1, 1, 7, 0, 5, 10},
    {"GotoHome", "\x1b[H", false, 9, 9, 7, 0, 1, 1},
    {"GotoMissingRow", "\x1b[;7H", false, 9, 9, 7, 0, 7, 1},
    {"GotoThreeDigitRowSkipsItsLastDigit", "\x1b[100;5H", false, 9, 9, 7, 0, 1, 10},
    {"RightWithinLine", "\x1b[2C", false, 78, 4, 7, 0, 80, 4},
    {"RightPastEdgeRefused", "\x1b[5C", false, 78, 4, 7, 0, 78, 4},
    {"RightDefaultsToOne", "\x1b[C", false, 10, 4, 7, 0, 11, 4},
    {"RightThreeDigitsMovesTen", "\x1b[100C", false, 1, 4, 7, 0, 11, 4},
    {"LeftPastEdgeRefused", "\x1b[3D", false, 2, 4, 7, 0, 2, 4},
    {"LeftToFirstColumn", "\x1b[1D", false, 2, 4, 7, 0, 1, 4},
    {"UpPastTopRefused", "\x1b[5A", false, 3, 4, 7, 0, 3, 4},
    {"Up", "\x1b[3A", false, 3, 4, 7, 0, 3, 1},
    {"DownPastBottomRefused", "\x1b[3B", false, 3, 23, 7, 0, 3, 23},
    {"Down", "\x1b[B", false, 3, 23, 7, 0, 3, 24},
    {"SaveAndRestore", "\x1b[5;10H\x1b[s\x1b[1;1H\x1b[u", false, 1, 1, 7, 0, 10, 5},
    // Text, tabs, the odd cases.
    {"PlainText", "Hi", false, 1, 2, 7, 0, 3, 2, {{2, "Hi" + Fill(78)}}},
    {"TabToMultipleOfEight", "\tX", false, 1, 2, 7, 0, 9, 2, {{2, Blank(7) + "X" + Fill(72)}}},
    {"TabFromColumnEight",
     "\tX",
     false,
     8,
     2,
     7,
     0,
     17,
     2,
     {{2, Fill(7) + Blank(8) + "X" + Fill(64)}}},
    {"EscWithoutBracketShowsEscDropsByte",
     "\x1b[1m\x1bXab\x1b[31m",
     false,
     1,
     2,
     4,
     0,
     4,
     2,
     {{2, "\x1b"
          "ab" +
              Fill(77)}}},
    {"CarriageReturnAbandonsSequenceKeepsText",
     "\x1b[1;3\rAB\x1b[32m",
     false,
     1,
     2,
     10,
     0,
     3,
     2,
     {{2, "AB" + Fill(78)}}},
    {"QueryByteWiseIsText", "\x1b[6n", false, 1, 2, 7, 0, 1, 3, {{2, "[6n" + Fill(77)}}},
    {"QueryInStringStaysCollected", "\x1b[6n\x1b[32m", true, 4, 2, 2, 0, 4, 2},
    {"ShiftOutEndsAndShows", "\x1b[5\x0e", true, 1, 2, 7, 0, 1, 3, {{2, "[5\x0e" + Fill(77)}}},
};

// Lets gtest name the case and print its bytes escaped in failure messages.
void PrintTo(const AnsiCase& c, std::ostream* os) {
    *os << c.Name << ": " << ::testing::PrintToString(c.Input);
}

// DoorTest supplies the per-test state reset, and each parameter is one AnsiCase.
class AnsiTable : public test::DoorTest, public ::testing::WithParamInterface<AnsiCase> {};

TEST_P(AnsiTable, ArrivesAtColourAndLeavesScreen) {
    const AnsiCase& c = GetParam();
    LocalScreen& s = Screen();
    // All 25 rows are filled, including row 25 outside the window, so any stray write or clear
    // changes a '.'.
    for (int r = 1; r <= 25; ++r)
        s.PutText(1, r, Fill(80), 7);
    s.SetWindow(1, 24);
    s.GotoXY(c.StartX, c.StartY);

    std::uint8_t fore = 0, back = 0;
    // Both entry points are covered because they can differ: compare QueryByteWiseIsText with
    // QueryInStringStaysCollected.
    if (c.AsString)
        InterpretString(c.Input, fore, back);
    else
        for (char ch : c.Input)
            InterpretByte(static_cast<std::uint8_t>(ch), fore, back);

    EXPECT_EQ(fore, c.Fore);
    EXPECT_EQ(back, c.Back);
    EXPECT_EQ(s.CursorX(), c.X ? c.X : c.StartX);
    EXPECT_EQ(s.CursorY(), c.Y ? c.Y : c.StartY);
    // If a row is listed more than once, the last entry wins; unlisted rows must be all fill.
    for (int r = 1; r <= 25; ++r) {
        std::string want = Fill(80);
        for (auto& [row, text] : c.Rows)
            if (row == r) want = text;
        EXPECT_EQ(s.RowText(r).substr(0, want.size()), want) << "row " << r;
    }
    // The colour is the one the screen now draws in.
    if (!Ansi.InEscape) {
        int x = s.CursorX(), y = s.CursorY();
        InterpretByte('Z', fore, back);
        // Example: ResetBoldBackgroundGivesBrightWhite expects Fore 15 and Back 1, so the drawn
        // cell must carry (15 & 0x8F) | (1 << 4) = 0x1F.
        EXPECT_EQ(s.At(x, y).Attr, (c.Fore & 0x8F) | (c.Back << 4));
    }
}

// Each instance is named after its case's Name, so names must be unique and valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(Sequences, AnsiTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

using AnsiInterpreter = test::DoorTest;

TEST_F(AnsiInterpreter, ResetForgetsHalfSequenceAndBoldButKeepsColour) {
    std::uint8_t fore, back;
    // The second sequence is left half-collected for the reset to drop; bold with cyan gives 11
    // first.
    InterpretString("\x1b[1;36m\x1b[4", fore, back);
    ASSERT_EQ(fore, 11);
    ResetInterpreter();
    InterpretString("\x1b[31m", fore, back);
    // 12 would mean bold survived the reset; a kept "[4" would have been drawn as text on row 1,
    // which the next check rules out.
    EXPECT_EQ(fore, 4); // no bold any more, and no "[4" in front of the sequence
    EXPECT_EQ(Screen().RowText(1).substr(0, 3), "   ");
}

TEST_F(AnsiInterpreter, OverlongSequenceIsCappedAndStillEnds) {
    std::uint8_t fore, back;
    // 5000 repeats of "1;" make about 10000 bytes with no final letter, far over kEscTextCapacity.
    std::string seq = "\x1b[";
    for (int i = 0; i < 5000; ++i)
        seq += "1;";
    InterpretString(seq, fore, back);
    EXPECT_LE(Ansi.EscText.size(), kEscTextCapacity);
    EXPECT_TRUE(Ansi.InEscape);
    // The cap keeps the sequence open, so its final 'm' still closes it and the X after it is
    // drawn at column 1.
    InterpretString("32mX", fore, back);
    EXPECT_FALSE(Ansi.InEscape);
    EXPECT_TRUE(Ansi.EscText.empty());
    EXPECT_EQ(Screen().RowText(1).substr(0, 1), "X");
}

// Any byte stream keeps to the window: row 25 (the status line) is never touched and the
// cursor never leaves the window, whatever the caller sends.
TEST_F(AnsiInterpreter, HostileStreamStaysInsideWindow) {
    LocalScreen& s = Screen();
    // Row 25 gets its own attribute, so a write there shows up in the attribute as well as in the
    // text.
    s.PutText(1, 25, Fill(80), 0x1F);
    s.SetWindow(1, 24);
    // ESC, '[' and ';' are weighted so many bytes fall inside sequences, mixed with moves, clears,
    // control bytes and a high byte.
    const std::string alphabet =
        "\x1b\x1b\x1b[[[;;0123456789ABCDHJKfkmnsu\x0e\r\n\b\t\x0c\x07 x\xff";
    // A fixed seed makes a failure repeat with the same byte stream.
    std::mt19937 rng(1234);
    std::uint8_t fore, back;
    for (int i = 0; i < 200000; ++i) {
        char ch = alphabet[rng() % alphabet.size()];
        // Two of every three bytes go byte by byte and the rest through InterpretString, so both
        // entry points share the same state.
        if (i % 3)
            InterpretByte(static_cast<std::uint8_t>(ch), fore, back);
        else
            InterpretString(std::string_view(&ch, 1), fore, back);
        // Checked after every byte, so a failure points at the byte that moved the cursor out.
        ASSERT_GE(s.CursorY(), 1);
        ASSERT_LE(s.CursorY(), 24);
        ASSERT_GE(s.CursorX(), 1);
        ASSERT_LE(s.CursorX(), 80);
        ASSERT_LE(Ansi.EscText.size(), kEscTextCapacity);
    }
    EXPECT_EQ(s.RowText(25), Fill(80));
    for (int c = 1; c <= 80; ++c)
        ASSERT_EQ(s.At(c, 25).Attr, 0x1F);
}

} // namespace
} // namespace zv
