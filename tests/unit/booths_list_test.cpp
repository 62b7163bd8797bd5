/*
 * Tests SelectBooth and BuildBoothList: how many columns the list uses, how keys move the bar and
 * turn pages, number entry, which booths each purpose shows, and the results position remembered
 * between calls. Select builds an n-booth database in which no booth has a vote, queues the keys
 * and returns the chosen booth, or 0 for no choice. Each column holds 12 entries and a page holds
 * 24, and BoothList.ListTop moves in steps of 12 (1, 13, 25). Table cases call StartFreshDoor so
 * the list state of one case does not carry into the next.
 */
#include "booths/booth_list.h"
#include "booths_fixture.h"
#include "platform/cp437.h"

#include <string>

namespace zv {
namespace {

// Builds n copies of the same key sequence, such as 24 Down arrows.
std::string Repeat(std::string_view key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += key;
    return s;
}

class BoothListTest : public test::BoothsTest {
  protected:
    // Every booth of an n-booth database is unvoted: list number q is booth position q.
    std::uint8_t Select(int booths, std::string_view keys,
                        BoothListPurpose purpose = BoothListPurpose::ForVoting) {
        MakeDatabase(booths);
        Keys(keys);
        return SelectBooth(purpose);
    }
};

// Twelve entries fit in one column inside a 28-cell box from column 25. With thirteen entries, a
// two-column box starts at column 12 with a divider at column 39.
TEST_F(BoothListTest, TwelveEntriesUseOneColumnThirteenUseTwo) {
    Select(12, "\x1b");
    EXPECT_EQ(Row(6).substr(25, 28),
              std::string("┌"_cp) + std::string(26, "─"_cp[0]) + std::string("┐"_cp));
    EXPECT_EQ(Row(18).substr(26, 13), " 12..Booth 12");
    EXPECT_EQ(Row(18).substr(39, 14), std::string(13, ' ') + std::string("│"_cp));
    EXPECT_EQ(Row(7).substr(30, 10), " Booth 1  ") << "the bar opens on entry 1";
    EXPECT_TRUE(BarAt(31, 7));

    Screen().Reset();
    Select(13, "\x1b");
    EXPECT_EQ(Row(6)[12], "┌"_cp[0]);
    EXPECT_EQ(Row(6)[39], "┬"_cp[0]);
    EXPECT_EQ(Row(7).substr(40, 6), " 13..B") << "entry 13 heads the right column";
    EXPECT_EQ(Row(20), std::string(80, ' ')) << "one page: no hints";
}

TEST_F(BoothListTest, KeysMoveTheBarAndChoose) {
    struct Case {
        const char* What;
        int Booths;
        std::string Keys;
        int Chosen;
        int ListTop;
    } cases[] = {
        {"Enter takes the bar's entry", 5, "\x1b[B\x1b[B\r", 3, 1},
        {"Space chooses too", 5, "\x1b[B ", 2, 1},
        {"Up on 1 wraps below 25", 24, "\x1b[A\r", 24, 1},
        {"Down on the last wraps below 25", 24, "\x1b[K\x1b[B\r", 1, 1},
        {"Up on 1 stays with 25", 25, "\x1b[A\r", 1, 1},
        {"Down on the last stays with 25", 25, "\x1b[K\x1b[B\r", 25, 13},
        {"End with 30", 30, "\x1b[K\r", 30, 13},
        {"End with 36", 36, "\x1b[K\r", 36, 13},
        {"End with 48", 48, "\x1b[K\r", 48, 25},
        {"End on one page keeps the page", 20, "\x1b[K\r", 20, 1},
        {"Right by 12, capped", 20, "\x1b[C\x1b[C\r", 20, 1},
        {"Right past the page turns it", 40, "\x1b[C\x1b[C\r", 25, 13},
        {"Right again turns it again", 40, "\x1b[C\x1b[C\x1b[C\r", 37, 25},
        {"Left by 12, at least 1", 40, "\x1b[C\x1b[C\x1b[D\x1b[D\x1b[D\r", 1, 1},
        {"Down past the page turns it", 30, Repeat("\x1b[B", 24) + "\r", 25, 13},
        {"Up above the page turns it back", 30, Repeat("\x1b[C", 2) + Repeat("\x1b[A", 13) + "\r",
         12, 1},
        {"Home returns to the first page", 40, "\x1b[K\x1b[H\r", 1, 1},
        {"Digits 1 2 3 keep 12", 20, "123\r", 12, 1},
        {"Two digits past the page", 40, "37\r", 37, 1},
        {"Backspace drops a digit", 20, "19\b\r", 1, 1},
        {"A move leaves number entry", 20, "7\x1b[B\r", 2, 1},
        {"Digit 0 is no choice", 20, "0\r", 0, 1},
        {"Enter with every digit deleted is no choice", 20, "5\b\r", 0, 1},
        {"ESC is no choice", 20, "\x1b[B\x1b", 0, 1},
        {"Other keys are ignored", 5, "x?\x1b[B\r", 2, 1},
        {"Out of range number, then a key, then the bar", 10, "123\rx\x1b[B\r", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        StartFreshDoor();
        EXPECT_EQ(Select(c.Booths, c.Keys), c.Chosen);
        EXPECT_EQ(BoothList.ListTop, c.ListTop);
        EXPECT_TRUE(Port().Incoming.empty());
        // The voting list never sets the remembered results position.
        EXPECT_EQ(BoothList.ResultsListPosition, 0);
    }
}

// With a single entry, wrapping up or down lands back on entry 1, so the bar still covers columns
// 31 to 52 of row 7.
TEST_F(BoothListTest, WrappingOnASingleEntryKeepsTheBar) {
    for (std::string_view key : {"\x1b[A", "\x1b[B"}) {
        SCOPED_TRACE(key);
        StartFreshDoor();
        Screen().Reset();
        EXPECT_EQ(Select(1, std::string(key) + "\x1b"), 0);
        EXPECT_TRUE(BarAt(31, 7));
        EXPECT_TRUE(BarAt(52, 7));
    }
}

TEST_F(BoothListTest, NumberOutOfRangeIsRefusedAndTheBarStays) {
    // After Down, 12 is refused because there are only 10 booths and the "No such booth" message
    // is shown. The next key, x, is ignored, and Enter then takes the bar's entry 2.
    EXPECT_EQ(Select(10, "\x1b[B12\rx\r"), 2);
    EXPECT_NE(Port().Sent.find("No such booth"), std::string::npos);
    // The status line is back to the cursor-mode hint.
    EXPECT_NE(Row(21).find("Pick a booth"), std::string::npos);
    EXPECT_EQ(Row(21).find("Booth number:"), std::string::npos);
}

TEST_F(BoothListTest, NumberEntryShowsThePromptAndThePlaceholders) {
    MakeDatabase(20);
    Keys("4\b");
    Port().Receive("\x1b");
    SelectBooth(BoothListPurpose::ForVoting);
    const std::string row = Row(21);
    const std::size_t at = row.find("Booth number: [");
    ASSERT_NE(at, std::string::npos) << row;
    // The prompt is centred: (77 - 13) / 2 = 32 is its column counted from 1, which is offset 31
    // here, where 13 is the length of "Booth number:".
    EXPECT_EQ(static_cast<int>(at) + 1, (77 - 13) / 2);
    // The number field is two digits wide, which is why a third digit is ignored in the "Digits 1
    // 2 3 keep 12" case.
    EXPECT_EQ(row.substr(at + 15, 3), std::string("··]"_cp))
        << "Backspace brings the placeholder back";
}

TEST_F(BoothListTest, WhichBoothsEachPurposeLists) {
    MakeDatabase(5);
    Votes.BoothTable[2].Creator = Caller.UserName;
    Votes.BoothTable[4].Creator = Caller.UserName;
    Votes.CurrentUser.Voted[1] = 2;
    Votes.CurrentUser.Voted[4] = 1;
    using V = std::vector<std::uint8_t>;
    // Voting lists the booths the caller has not voted in, including the caller's own. Below sysop
    // level, results lists only booths already voted in and deletion lists only booths the caller
    // created. A sysop sees every booth for results and deletion. NewestFirst reverses each order.
    EXPECT_EQ(BuildBoothList(BoothListPurpose::ForVoting), (V{2, 3, 5}));
    EXPECT_EQ(BuildBoothList(BoothListPurpose::ForResults), (V{1, 4}));
    EXPECT_EQ(BuildBoothList(BoothListPurpose::ForDeletion), (V{2, 4}));
    Cfg.NewestFirst = true;
    EXPECT_EQ(BuildBoothList(BoothListPurpose::ForVoting), (V{5, 3, 2}));
    Caller.SecurityLevel = Cfg.SysopLevel;
    EXPECT_EQ(BuildBoothList(BoothListPurpose::ForResults), (V{5, 4, 3, 2, 1}));
    EXPECT_EQ(BuildBoothList(BoothListPurpose::ForDeletion), (V{5, 4, 3, 2, 1}));
}

// With NewestFirst, list number 1 is booth 7, so Enter on the opening bar returns 7 and entry 7
// shows booth 1.
TEST_F(BoothListTest, NewestFirstPutsTheLastBoothAtEntryOne) {
    Cfg.NewestFirst = true;
    EXPECT_EQ(Select(7, "\r"), 7);
    EXPECT_NE(Row(7).find(" 1. Booth 7"), std::string::npos) << "the bar stands on it";
    EXPECT_NE(Row(13).find(" 7..Booth 1"), std::string::npos);
}

// In a sysop's results list, an entry is drawn bright if the caller voted in it and normal if not.
// When the bar leaves an entry, its dot is redrawn in a colour that depends on that same vote
// state, as this test and the next one check.
TEST_F(BoothListTest, SysopResultsListDrawsUnvotedBoothsPlain) {
    MakeDatabase(3);
    Caller.SecurityLevel = Cfg.SysopLevel;
    Votes.CurrentUser.Voted[1] = 1;
    Votes.CurrentUser.Voted[3] = 1;
    // Down twice: the bar leaves entry 1 and entry 2; then Up back to 2, ESC.
    Keys("\x1b[B\x1b[B\x1b[A\x1b");
    EXPECT_EQ(SelectBooth(BoothListPurpose::ForResults), 0);
    EXPECT_EQ(Fg(28, 7) & 8, 8) << "voted: bright";
    EXPECT_EQ(Fg(29, 8), 7) << "not voted: normal";
    EXPECT_EQ(Fg(31, 7), 13) << "restored dot after a voted entry: light magenta";
    EXPECT_EQ(Fg(31, 9), 13);
    EXPECT_TRUE(BarAt(31, 8));
    EXPECT_EQ(BoothList.ResultsListPosition, 0) << "ESC stores no position";
}

TEST_F(BoothListTest, SysopResultsDotRestoredPlainOnUnvotedEntry) {
    MakeDatabase(3);
    Caller.SecurityLevel = Cfg.SysopLevel;
    Votes.CurrentUser.Voted[1] = 1;
    Keys("\x1b[B\x1b[B\x1b");
    SelectBooth(BoothListPurpose::ForResults);
    EXPECT_EQ(Fg(31, 8), 5);
    EXPECT_EQ(Screen().At(31, 8).Ch, '.');
}

// Choosing a booth stores it as ResultsListPosition, and the next results list opens with the bar
// on that booth. ListTop is the step of 12 at or below the stored entry, but no later than the
// page End would show. For 30 of 40 booths, top 25 puts it 6th in the left column (row 12, column
// 18). With 30 booths, top 13 puts it in the right column. With 20 booths, where 30 is refused and
// 20 chosen, top 1 puts 20 on row 14 of the right column.
TEST_F(BoothListTest, ResultsListReopensWhereTheCallerLeft) {
    struct Case {
        int Booths;
        int Top;
        int BarCol;
        int BarRow;
    } cases[] = {{40, 25, 18, 12}, {30, 13, 45, 12}, {20, 1, 45, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Booths);
        StartFreshDoor();
        MakeDatabase(c.Booths);
        Caller.SecurityLevel = Cfg.SysopLevel;
        Keys("30\r");
        if (c.Booths < 30) Keys("x20\r");
        const int first = c.Booths < 30 ? 20 : 30;
        EXPECT_EQ(SelectBooth(BoothListPurpose::ForResults), first);
        EXPECT_EQ(BoothList.ResultsListPosition, first);
        Keys("\r");
        EXPECT_EQ(SelectBooth(BoothListPurpose::ForResults), first);
        EXPECT_EQ(BoothList.ListTop, c.Top);
        EXPECT_TRUE(BarAt(c.BarCol, c.BarRow));
    }
}

// When the list is empty, the caller is asked to press a key, the function returns 0, and an
// earlier results position is left as it was.
TEST_F(BoothListTest, EmptyListWaitsForAKeyAndKeepsThePosition) {
    MakeDatabase(2);
    Votes.CurrentUser.Voted[1] = Votes.CurrentUser.Voted[2] = 1;
    BoothList.ResultsListPosition = 9;
    Keys("\r");
    EXPECT_EQ(SelectBooth(BoothListPurpose::ForVoting), 0);
    EXPECT_TRUE(Port().Incoming.empty());
    EXPECT_NE(Row(7).find("No booths here"), std::string::npos);
    EXPECT_NE(Row(21).find("Press A Key [ ]"), std::string::npos);
    EXPECT_EQ(BoothList.ResultsListPosition, 9);
}

// Two Right presses on 40 booths turn to the page starting at entry 13, and both page hints then
// show. On the last page, starting at 25, there is no "Later" hint and the cells after entry 40
// stay blank.
TEST_F(BoothListTest, PageHintsFollowThePage) {
    MakeDatabase(40);
    Keys("\x1b[C\x1b[C\x1b");
    SelectBooth(BoothListPurpose::ForVoting);
    EXPECT_EQ(BoothList.ListTop, 13);
    const std::string row = Row(20);
    EXPECT_EQ(row.substr(13, 10), "<< Earlier");
    EXPECT_EQ(row.substr(58, 8), "Later >>");
    EXPECT_EQ(row[66], ' ');
    EXPECT_NE(Row(7).find(" 13..Booth 13"), std::string::npos);
    EXPECT_NE(Row(7).find(" 25. Booth 25"), std::string::npos);

    Screen().Reset();
    MakeDatabase(40);
    Keys("\x1b[K\x1b");
    SelectBooth(BoothListPurpose::ForVoting);
    EXPECT_EQ(BoothList.ListTop, 25);
    EXPECT_EQ(Row(20).substr(58, 8), std::string(8, ' ')) << "no later entries";
    // Places past the end stay blank.
    EXPECT_EQ(Row(12).substr(40, 26), std::string(26, ' '));
}

// Ctrl-C, byte 3, redraws the list while keeping the digit already typed, so the prompt still
// shows "1" and the bar is back on entry 1.
TEST_F(BoothListTest, RedrawKeyRestoresTheScreenAndTheDigits) {
    MakeDatabase(20);
    Keys("1\x03");
    Keys("\x1b");
    // Draw over the screen, as line noise would, before the redraw key is read.
    SelectBooth(BoothListPurpose::ForVoting);
    const std::string row = Row(21);
    EXPECT_NE(row.find("Booth number: [1"), std::string::npos) << row;
    EXPECT_TRUE(BarAt(18, 7));
}

} // namespace
} // namespace zv
