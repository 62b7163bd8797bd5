#include "config/drop_files.h"
#include "door/output.h"
#include "door/text_routines.h"
#include "localscreen/local_screen.h"
#include "platform/cp437.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

TEST(DayNumbers, KnownDates) {
    struct Case {
        int Year, Month, Day;
        std::int32_t Number;
        const char* Text;
    } cases[] = {
        {2000, 1, 1, 2451545, "01-Jan-00"},   {1996, 2, 29, 2450143, "29-Feb-96"},
        {1996, 12, 10, 2450428, "10-Dec-96"}, {1999, 12, 31, 2451544, "31-Dec-99"},
        {2024, 3, 1, 2460371, "01-Mar-24"},   {2100, 2, 28, 2488128, "28-Feb-00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(DayNumberOfDate(c.Year, c.Month, c.Day), c.Number);
        EXPECT_EQ(FormatDayNumber(c.Number), c.Text);
        const CalendarDate date = DateOfDayNumber(c.Number);
        EXPECT_EQ(date.Year, c.Year);
        EXPECT_EQ(date.Month, c.Month);
        EXPECT_EQ(date.Day, c.Day);
    }
}

TEST(DayNumbers, EveryDayOfSeveralYearsRoundTrips) {
    // Consecutive day numbers, and formatting them back gives the same calendar date.
    std::int32_t expected = DayNumberOfDate(1995, 1, 1);
    const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int y = 1995; y <= 2005; ++y) {
        for (int m = 1; m <= 12; ++m) {
            bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            int days = monthDays[m - 1] + (m == 2 && leap ? 1 : 0);
            for (int d = 1; d <= days; ++d) {
                ASSERT_EQ(DayNumberOfDate(y, m, d), expected) << y << "-" << m << "-" << d;
                char buf[16];
                std::snprintf(buf, sizeof buf, "%02d-%s-%02d", d,
                              std::string(MonthNames[m]).c_str(), y % 100);
                ASSERT_EQ(FormatDayNumber(expected), buf);
                ++expected;
            }
        }
    }
}

TEST(DayNumbers, DamagedNumbersStillGiveNineCharacters) {
    for (std::int32_t n : {0, -1, -2147483647 - 1, 2147483647, 1721119}) {
        SCOPED_TRACE(n);
        EXPECT_LE(FormatDayNumber(n).size(), 9u);
    }
}

// Runs CentreWrapLine until the text is used up (bounded, so a routine that stops taking
// from the text fails instead of hanging).
std::vector<std::string> WrapAll(std::string text, int width) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300 && !text.empty(); ++i)
        lines.push_back(CentreWrapLine(text, width));
    EXPECT_TRUE(text.empty()) << "text not used up: '" << text << "'";
    return lines;
}

TEST(CentreWrapLine, Lines) {
    struct Case {
        const char* Text;
        int Width;
        std::vector<std::string> Lines;
    } cases[] = {
        {"Hello world", 26, {"        Hello world       "}},
        {"Please press a key now", 13, {"Please press ", "  a key now  "}},
        {"Please press a key now", 10, {"  Please  ", " press a  ", "  key now "}},
        // a word longer than the width is split after width - 1 characters
        {"Abcdefghijklmnop", 8, {" Abcdefg", " hijklmn", "   op   "}},
        // "-" is a break that stays on the line; "|" after the cut is a clean cut
        {"well-known facts", 8, {"  well- ", " known  ", "  facts "}},
        {"abcdefgh|ij", 8, {"abcdefgh", "   |ij  "}},
        // a text exactly as wide as the line is one line
        {"abc def", 7, {"abc def"}},
        // width 1 still takes something each time
        {"ab", 1, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " / " + std::to_string(c.Width));
        EXPECT_EQ(WrapAll(c.Text, c.Width), c.Lines);
    }
}

TEST(CentreWrapLine, LeavesTheRestAndGivesBlanksWhenExhausted) {
    std::string text = "Please press a key now";
    EXPECT_EQ(CentreWrapLine(text, 10), "  Please  ");
    EXPECT_EQ(text, "press a key now");
    std::string empty;
    EXPECT_EQ(CentreWrapLine(empty, 7), std::string(7, ' '));
    EXPECT_EQ(CentreWrapLine(empty, 0), "");
}

TEST(FlagBits, SetClearTest) {
    std::uint8_t f = 0;
    for (int bit : {0, 3, 7})
        SetFlagBit(f, bit);
    EXPECT_EQ(f, 0b10001001);
    ClearFlagBit(f, 3);
    EXPECT_EQ(f, 0b10000001);
    EXPECT_TRUE(TestFlagBit(f, 7));
    EXPECT_FALSE(TestFlagBit(f, 3));
    // bit numbers outside the byte change nothing and never shift out of range
    for (int bit : {-1, 8, 31, 1000}) {
        SetFlagBit(f, bit);
        ClearFlagBit(f, bit);
        EXPECT_FALSE(TestFlagBit(0xFF, bit));
    }
    EXPECT_EQ(f, 0b10000001);
}

TEST(RepeatChar, Counts) {
    EXPECT_EQ(RepeatChar('x', 0), "");
    EXPECT_EQ(RepeatChar('-', 3), "---");
    EXPECT_EQ(RepeatChar('a', 255).size(), 255u);
}

class TitleBarTest : public test::DoorTest {};

TEST_F(TitleBarTest, CursorEndsInsideTheKeyBox) {
    Caller.LocalMode = true;
    Out.LocalAnsi = true;
    for (std::string text : {"Vote now? [ ]", "Go [ ]", "Which answer do you choose? [   ]"}) {
        SCOPED_TRACE(text);
        Screen().Reset();
        MoveCursor(1, 5);
        DrawCentredTitleBar(text);
        std::string row = Screen().RowText(5);
        std::size_t at = row.find(text);
        ASSERT_NE(at, std::string::npos) << row;
        // frame on both sides of the text, and the cursor on its second-to-last character
        EXPECT_EQ(row.substr(at - 2, 2), "┤ "_cp);
        EXPECT_EQ(row.substr(at + text.size(), 2), " ├"_cp);
        EXPECT_EQ(Screen().CursorX(), static_cast<int>(at + text.size() - 1));
        EXPECT_EQ(Screen().CursorY(), 5);
        // the frame has as many dashes on each side, give or take one
        auto dashes = [&](std::size_t from, std::size_t to) {
            int n = 0;
            for (std::size_t i = from; i < to; ++i)
                n += row[i] == "─"_cp[0];
            return n;
        };
        int left = dashes(0, at);
        int right = dashes(at + text.size(), row.size());
        EXPECT_GT(left, 10);
        EXPECT_LE(std::abs(left - right), 1) << row;
    }
}

TEST_F(TitleBarTest, SeparatorIsFullWidthAndEndsTheLine) {
    Caller.LocalMode = true;
    Out.LocalAnsi = true;
    MoveCursor(1, 7);
    DrawSeparatorLine();
    EXPECT_EQ(Screen().RowText(7), "  " + RepeatChar("─"_cp[0], 75) + "   ");
    EXPECT_EQ(Screen().CursorY(), 8);
    EXPECT_EQ(Screen().CursorX(), 1);
}

} // namespace
} // namespace zv
