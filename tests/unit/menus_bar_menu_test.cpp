// The shared selection loop of the menus with a highlight bar: moving over closed items in both
// directions with wrap-around, keys that must be ignored, the digit of the current item, and the
// redraw and help keys giving the bar back.
#include "menus/bar_menu.h"

#include "door/input.h"
#include "door/output.h"
#include "menu_keys_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

using test::kBarBack;

constexpr int kColumn = 30;
constexpr int kRowOffset = 5; // item n on row n + 5

std::uint8_t gItem = 1;
unsigned gOpen = 0; // bit n: item n is open
int gRedraws = 0;
int gHelps = 0;

BarMenu Menu() {
    return BarMenu{
        .Count = 5,
        .Column = kColumn,
        .RowOffset = kRowOffset,
        .Item = &gItem,
        .BarText = [] { return " Item " + std::to_string(gItem) + "   "; },
        .Available = [](int item) { return ((gOpen >> item) & 1) != 0; },
        .TranslateKey = [](std::uint8_t key) -> std::uint8_t { return key == 'Q' ? '5' : key; },
        .Redraw = [] { ++gRedraws; }};
}

class BarMenuTest : public test::MenuKeysTest {
  protected:
    void SetUp() override {
        MenuKeysTest::SetUp();
        gRedraws = gHelps = 0;
    }
    // The rows the bar is drawn on.
    static std::vector<int> BarRows() {
        std::vector<int> rows;
        for (int item = 1; item <= 5; ++item)
            if (Screen().At(kColumn + 1, item + kRowOffset).Attr >> 4 == kBarBack)
                rows.push_back(item + kRowOffset);
        return rows;
    }
};

TEST_F(BarMenuTest, ChoosesWithCursorKeysDigitsAndHotKeysPassingOverClosedItems) {
    const unsigned k145 = (1u << 1) | (1u << 4) | (1u << 5);
    const unsigned kAll = 0x3E;
    struct Case {
        unsigned Open;
        int From;
        std::string Keys;
        int Chosen;
    } cases[] = {
        {k145, 1, "\x18\r", 4},         // down over 2 and 3
        {k145, 4, "\x05\r", 1},         // up over 3 and 2
        {k145, 5, "\x18\r", 1},         // down from the last wraps to the first
        {k145, 1, "\x05\r", 5},         // up from the first wraps to the last
        {k145, 1, "\x04\x04\x13\r", 4}, // right and left move as down and up
        {k145, 1, "23 ", 1},            // digits of closed items are ignored; space chooses
        {k145, 1, "6\r", 1},            // no item 6
        {k145, 1, "4", 4},              // a digit chooses at once
        {k145, 1, "q", 5},              // a hot key, upper-cased, stands for its digit
        {kAll, 2, "\x18\x18\r", 4},
        {1u << 3, 3, "\x18\x05\r", 3}, // the only open item keeps the bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys + " from " + std::to_string(c.From));
        gOpen = c.Open;
        gItem = static_cast<std::uint8_t>(c.From);
        Screen().Reset();
        SetColour(7, 0); // the screen's colours, as the door last set them
        Run(c.Keys, [] { RunBarMenu(Menu()); });
        EXPECT_EQ(gItem, c.Chosen);
        EXPECT_EQ(BarRows(), std::vector<int>{c.Chosen + kRowOffset});
    }
}

TEST_F(BarMenuTest, TheCurrentItemsDigitRedrawsTheBarOnlyWhereTheMenuAsksForIt) {
    gOpen = 0x3E;
    for (bool moveOnSame : {false, true}) {
        SCOPED_TRACE(moveOnSame);
        gItem = 2;
        BarMenu menu = Menu();
        menu.MoveOnSameItem = moveOnSame;
        HighlightBarItem(menu);
        Port().Sent.clear();
        Run("2", [&] { RunBarMenu(menu); });
        // The loop highlights once on entry; a move adds the unhighlight and a second one,
        // each at the bar's place.
        std::size_t bars = 0;
        for (std::size_t at = 0; (at = Port().Sent.find("\x1b[7;30f", at)) != std::string::npos;
             ++at)
            ++bars;
        EXPECT_EQ(bars, moveOnSame ? 3u : 1u);
        EXPECT_EQ(gItem, 2);
    }
}

TEST_F(BarMenuTest, RedrawAndHelpKeysGiveTheBarBack) {
    gOpen = 0x3E;
    gItem = 3;
    BarMenu menu = Menu();
    Run("?\x03\r", [&] { RunBarMenu(menu); }); // no help screen: "?" does nothing
    EXPECT_EQ(gRedraws, 1);
    menu.Help = [] {
        ++gHelps;
        Screen().Reset(); // the help screen covers the menu
        SetColour(7, 0);
    };
    Screen().Reset();
    SetColour(7, 0);
    Run("?\r", [&] { RunBarMenu(menu); });
    EXPECT_EQ(gHelps, 1);
    EXPECT_EQ(BarRows(), std::vector<int>{3 + kRowOffset});
}

} // namespace
} // namespace zv
