/*
 * Tests the sysop side of the door: the status line on row 25, the time limit with the sysop's
 * five-minute adjustments, the sysop's function keys and the split-screen chat. The fixture's
 * helpers read cells, foreground and background from the local screen, and Press sends one scan
 * code through HandleSysopKey and returns what the key became. Time is driven by
 * platform::AdvanceClock and checked through MinutesLeft and the time field at columns 74-80.
 * ChatTest scripts the sysop's console keys and the caller's port input before Alt-C. When no ESC
 * is typed, a one-unit idle timeout ends the session with the chat still on the screen.
 */
#include "input_test_support.h"

#include "platform/clock.h"
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;

class SysopKeysTest : public test::InputDoorTest {
  protected:
    static std::string Row(int row) { return Screen().RowText(row); }
    // Text of the row from column `col` for n cells.
    static std::string Cells(int row, int col, int n) {
        // Columns are 1-based, so col 1 reads from index 0.
        return Row(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(n));
    }
    // The foreground is the low four bits of the attribute.
    static int Fg(int col, int row) { return Screen().At(col, row).Attr & 0x0F; }
    // The background is bits 4-6; masking with 0x07 drops the top bit.
    static int Bg(int col, int row) { return (Screen().At(col, row).Attr >> 4) & 0x07; }
    // HandleSysopKey may change the key through its reference. A key used for a sysop function
    // comes back as 0, and any other key comes back unchanged.
    static std::uint8_t Press(std::uint8_t scan) {
        std::uint8_t key = scan;
        HandleSysopKey(scan, key);
        return key;
    }
};

// ---- status line and time limit ----------------------------------------------------------

TEST_F(SysopKeysTest, StatusLineFieldsAndColours) {
    StatusLine();
    std::string row = Row(25);
    // The name field is 32 cells: a leading space, the name, then padding.
    EXPECT_EQ(row.substr(0, 32), " Anna Caller" + std::string(20, ' '));
    // The _cp literals are in CP437 bytes, one byte per screen cell, so substr offsets match
    // screen columns.
    EXPECT_EQ(row.substr(32, 31), "│ ZAV Voting Door v0.30ß │ 2400"_cp);
    EXPECT_EQ(row.substr(63, 11), "│F1∙Help│  "_cp);
    struct Colour {
        int Col, Fg;
    } colours[] = {{2, 15}, {33, 9},  {35, 14}, {58, 9},  {60, 13}, {64, 9}, {65, 10},
                   {67, 2}, {68, 10}, {72, 9},  {75, 11}, {77, 3},  {78, 11}};
    // Every checked column has background 1, whatever its foreground.
    for (Colour c : colours) {
        SCOPED_TRACE(c.Col);
        EXPECT_EQ(Fg(c.Col, 25), c.Fg);
        EXPECT_EQ(Bg(c.Col, 25), 1);
    }
}

TEST_F(SysopKeysTest, RateField) {
    struct Case {
        std::int32_t Rate;
        const char* Shown;
    } cases[] = {
        {0, "Local"}, {2400, " 2400"}, {300, "  300"}, {115200, "11520"}, {38400, "38400"}};
    for (Case c : cases) {
        SCOPED_TRACE(c.Rate);
        Caller.BaudRate = c.Rate;
        // FullRedraw makes the rate field redraw on every pass, not only when the line is first
        // drawn.
        Status.FullRedraw = true;
        StatusLine();
        EXPECT_EQ(Cells(25, 59, 5), c.Shown);
    }
}

TEST_F(SysopKeysTest, TimeCountsSecondsDownFromSixty) {
    Caller.TimeLeft = 60;
    StatusLine();
    EXPECT_EQ(MinutesLeft(), 60);
    // The clock counts down in minutes and seconds, starting at 59:60 for 60 minutes. After 30 and
    // then 25 more seconds it shows 59:30 and 59:05.
    EXPECT_EQ(Cells(25, 74, 7), " 59:60 ");
    platform::AdvanceClock(30);
    StatusLine();
    EXPECT_EQ(Cells(25, 74, 7), " 59:30 ");
    platform::AdvanceClock(25);
    StatusLine();
    EXPECT_EQ(Cells(25, 74, 7), " 59:05 ");
    // This brings the total to 3060 seconds, 51 whole minutes, so 9 remain and the field shows
    // 8:60.
    platform::AdvanceClock(5 + 50 * 60);
    StatusLine();
    EXPECT_EQ(MinutesLeft(), 9);
    // a shorter number blanks the column left of it
    EXPECT_EQ(Cells(25, 74, 7), "  8:60 ");
}

TEST_F(SysopKeysTest, StatusLinePutsBackCursorColourAndWindow) {
    Screen().GotoXY(12, 7);
    Screen().SetForeground(4);
    Screen().SetBackground(2);
    std::uint8_t attr = Screen().Attribute();
    StatusLine();
    EXPECT_EQ(Screen().CursorX(), 12);
    EXPECT_EQ(Screen().CursorY(), 7);
    EXPECT_EQ(Screen().Attribute(), attr);
    EXPECT_EQ(Screen().WindowTop(), 1);
    EXPECT_EQ(Screen().WindowBottom(), 24);
    EXPECT_TRUE(Screen().CursorVisible());
}

TEST_F(SysopKeysTest, PageKeysGiveAndTakeFiveMinutes) {
    Caller.TimeLeft = 30;
    // Each PgUp adds five minutes and is used up (returns 0): 30 becomes 35.
    EXPECT_EQ(Press(ScanPgUp), 0);
    EXPECT_EQ(MinutesLeft(), 35);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(Press(ScanPgDn), 0);
    EXPECT_EQ(MinutesLeft(), -20);
    MoveCursor(1, 24); // what a chat leaves on row 24
    PutString("  Chat Mode" + std::string(46, ' ') + "^W Clears  ^R Redraws");
    // The next status update sees the time gone and ends the session with code 0. The time-up
    // message replaces the chat line on row 24, and the log records the time-up before the exit
    // line.
    EXPECT_EQ(ExitCodeOf([] { StatusLine(); }), 0);
    EXPECT_TRUE(Door.TimeUp);
    EXPECT_NE(Port().Sent.find("Your time is up"), std::string::npos);
    EXPECT_NE(Row(24).find("*** Your time is up ***"), std::string::npos) << Row(24);
    EXPECT_EQ(Row(24).find("Redraws"), std::string::npos) << Row(24);
    std::string log = Log();
    std::size_t at = log.find("Your time is up");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.find("exited ZAV-Vote.", at), std::string::npos);
}

TEST_F(SysopKeysTest, TimeRunsOutWithTheLastMinute) {
    Caller.TimeLeft = 2;
    platform::AdvanceClock(59);
    // With 2 minutes given, 59 seconds used leaves the session running and shows 1:01.
    EXPECT_EQ(ExitCodeOf([] { StatusLine(); }), -1);
    EXPECT_EQ(Cells(25, 74, 7), "  1:01 ");
    platform::AdvanceClock(60);
    // At 119 seconds it still runs; the extra second below makes two whole minutes used, and the
    // session ends.
    EXPECT_EQ(ExitCodeOf([] { StatusLine(); }), -1);
    platform::AdvanceClock(1); // two whole minutes used
    EXPECT_EQ(ExitCodeOf([] { StatusLine(); }), 0);
}

TEST_F(SysopKeysTest, TimeAtTheEdgesOfSixteenBits) {
    // the most the BBS can give, with the sysop adding more: no wrap round to an early end
    Caller.TimeLeft = 32767;
    for (int i = 0; i < 3; ++i)
        Press(ScanPgUp);
    EXPECT_EQ(MinutesLeft(), 32767);
    EXPECT_EQ(ExitCodeOf([] { StatusLine(); }), -1);
    // The field shows 32767 + 15 = 32782 minutes as 32781:60, so the display is not capped.
    EXPECT_NE(Row(25).find("32781:60"), std::string::npos) << Row(25);

    // the sysop taking far more than there is: the session ends, it never wraps to plenty
    Caller.TimeLeft = 30;
    // The adjustment is reset because the PgUp presses above left it at +15.
    Status.TimeAdjust = 0;
    for (int i = 0; i < 7000; ++i)
        Press(ScanPgDn);
    // 7000 presses would take 35000 minutes, but the adjustment stops at -32768. MinutesLeft goes
    // negative, 30 - 32768, and the session ends.
    EXPECT_EQ(Status.TimeAdjust, -32768);
    EXPECT_EQ(MinutesLeft(), 30 - 32768);
    EXPECT_EQ(ExitCodeOf([] { StatusLine(); }), 0);
}

TEST_F(SysopKeysTest, NegativeTimeFromTheBbsEndsAtOnce) {
    // The lowest value the BBS can pass ends the session at the first status update.
    Caller.TimeLeft = -32768;
    EXPECT_EQ(ExitCodeOf([] { StatusLine(); }), 0);
}

TEST_F(SysopKeysTest, ElapsedTime) {
    struct Case {
        int Now[3], Start[3];
        ElapsedSpan Expected;
    } cases[] = {
        {{14, 30, 0}, {14, 30, 0}, {0, 0, 0}},
        {{15, 45, 10}, {14, 30, 20}, {1, 14, 50}},
        {{0, 20, 30}, {23, 50, 0}, {0, 30, 30}}, // across midnight
        {{14, 29, 0}, {14, 30, 0}, {0, 0, 0}},   // clock set back: nothing elapsed
    };
    for (const Case& c : cases) {
        ElapsedSpan e =
            ElapsedTime(c.Now[0], c.Now[1], c.Now[2], c.Start[0], c.Start[1], c.Start[2]);
        EXPECT_EQ(e.Hours, c.Expected.Hours);
        EXPECT_EQ(e.Minutes, c.Expected.Minutes);
        EXPECT_EQ(e.Seconds, c.Expected.Seconds);
    }
}

TEST_F(SysopKeysTest, SessionAcrossMidnight) {
    // The clock and the session start are both set to 23:50:00.
    platform::SetClock({2026, 12, 12, 23, 50, 0, 0, 6});
    Door.SessionStart = {23, 50, 0};
    Caller.TimeLeft = 60;
    platform::AdvanceClock(30 * 60 + 30); // 00:20:30
    // 30 minutes 30 seconds later, 30 whole minutes are used, so 30 of 60 remain, and the field
    // shows 29:30.
    EXPECT_EQ(MinutesLeft(), 30);
    StatusLine();
    EXPECT_EQ(Cells(25, 74, 7), " 29:30 ");
}

TEST_F(SysopKeysTest, ScreenOffNoticeMovesEverySixSeconds) {
    Cfg.LocalDisplayOff = true;
    auto noticeShown = [] {
        for (int r = 1; r <= 24; ++r)
            if (Row(r).find("Local screen mode turned off.") != std::string::npos) return true;
        return false;
    };
    // The screen-off notice appears when the seconds count in the comments is a multiple of 6.
    platform::AdvanceClock(6); // s = 54
    StatusLine();
    EXPECT_TRUE(noticeShown());
    // not again within the same second
    Screen().SetWindow(1, 24);
    Screen().ClearWindow();
    // A second StatusLine in the same second does not draw the notice again, even after the window
    // is cleared.
    StatusLine();
    EXPECT_FALSE(noticeShown());
    platform::AdvanceClock(3); // s = 51: no multiple of 6
    StatusLine();
    EXPECT_FALSE(noticeShown());
    platform::AdvanceClock(3); // s = 48
    StatusLine();
    EXPECT_TRUE(noticeShown());
    // The cursor stays hidden while the notice is in use.
    EXPECT_FALSE(Screen().CursorVisible());
}

TEST_F(SysopKeysTest, HelpToggles) {
    StatusLine();
    // F1 is used up (returns 0) and replaces the line with the key help. Key names are drawn in 15
    // and their text in 7.
    EXPECT_EQ(Press(ScanF1), 0);
    EXPECT_EQ(Row(25).substr(0, 56), "  F1 Toggle │ Alt∙C Chat │ Alt∙T Twit │ PgUp/PgDn ±5 Min"_cp);
    EXPECT_EQ(Fg(3, 25), 15);
    EXPECT_EQ(Fg(6, 25), 7);
    // while the help shows only the time changes
    platform::AdvanceClock(10);
    StatusLine();
    EXPECT_EQ(Row(25).substr(0, 5), "  F1 ");
    EXPECT_EQ(Cells(25, 74, 7), " 59:50 ");
    // The columns after the help text stay blank, so none of the normal line is drawn over it.
    EXPECT_EQ(Row(25).substr(56, 17), std::string(17, ' ')) << "nothing of the normal line";
    // A second F1 brings back the normal line on the next update.
    Press(ScanF1);
    StatusLine();
    EXPECT_EQ(Row(25).substr(0, 12), " Anna Caller");
}

TEST_F(SysopKeysTest, FreeHeapShownOnTheFirstRow) {
    Screen().GotoXY(5, 9);
    // Alt-= writes the free heap size on row 1, with a value right after the label, and puts the
    // cursor back where it was.
    EXPECT_EQ(Press(ScanAltEquals), 0);
    EXPECT_EQ(Row(1).substr(0, 20), "Free space in heap: ");
    EXPECT_NE(Row(1)[20], ' ');
    EXPECT_EQ(Fg(1, 1), 15);
    EXPECT_EQ(Screen().CursorX(), 5);
    EXPECT_EQ(Screen().CursorY(), 9);
}

TEST_F(SysopKeysTest, KickTellsTheCallerLogsAndEnds) {
    // Alt-T ends the session with code 0. The caller is told first, and the kick is logged before
    // the exit line.
    EXPECT_EQ(ExitCodeOf([] {
                  std::uint8_t key = ScanAltT;
                  HandleSysopKey(ScanAltT, key);
              }),
              0);
    EXPECT_NE(Port().Sent.find("You have been disconnected by the sysop."), std::string::npos);
    std::string log = Log();
    std::size_t at = log.find("Sysop kicked the caller.");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("exited ZAV-Vote.", at), std::string::npos);
}

// Idle, time up and kick leave their message on row 24 in the normal colours, whatever the
// screen had set (the menu bar's white on blue), and without a line end that would scroll a
// 24-row terminal; the caller is then handed back in the terminal's own colours.
TEST_F(SysopKeysTest, EndMessagesSitOnRow24InTheNormalColoursWithoutScrolling) {
    struct Case {
        const char* Name;
        const char* Message;
        std::function<void()> End;
    };
    const Case cases[] = {
        {"idle", "You were idle too long.",
         [] {
             // An inactivity timeout of 1 makes GetKey, with no key waiting, end the session as
             // idle.
             Cfg.InactivityTimeout = 1;
             GetKey();
         }},
        {"time up", "Your time is up",
         [] {
             // One minute given and 61 seconds used is already past the limit at this StatusLine.
             Caller.TimeLeft = 1;
             platform::AdvanceClock(61);
             StatusLine();
         }},
        {"kick", "You have been disconnected by the sysop.",
         [] {
             std::uint8_t key = ScanAltT;
             HandleSysopKey(ScanAltT, key);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh door, because every end leaves the program finished.
        StartFreshDoor();
        Caller.GraphicsMode = 3;
        // The menu bar colours are set first so the test can show the end message does not keep
        // them.
        SetColour(15, 1); // the menu bar
        Port().Sent.clear();
        EXPECT_EQ(ExitCodeOf(c.End), 0);
        const std::string& sent = Port().Sent;
        // The message is placed with the cursor-position sequence for row 24, column 1.
        const std::size_t row = sent.find("\x1b[24;1f");
        ASSERT_NE(row, std::string::npos) << sent;
        // The normal colours before the row is cleared.
        const std::string clear = "\x1b[24;1f\x1b[0;37;40m\x1b[K";
        EXPECT_EQ(sent.compare(row, clear.size(), clear), 0) << sent;
        const std::size_t message = sent.find(c.Message, row);
        ASSERT_NE(message, std::string::npos) << sent;
        // No line feed follows the message, so a 24-row terminal does not scroll.
        EXPECT_EQ(sent.find('\n', message), std::string::npos) << sent;
        // The last thing sent is an attribute reset, which hands the caller back in the terminal's
        // own colours.
        EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
        if (std::string(c.Name) != "kick") { // the kick clears the local screen afterwards
            for (int col = 1; col <= 80; ++col)
                EXPECT_EQ(Bg(col, 24), 0) << col;
        }
    }
}

TEST_F(SysopKeysTest, OtherTwoByteKeysAreLeftAlone) {
    // These scan codes have no sysop function: the key comes back unchanged and the extended-key
    // flag stays set, so normal input still gets it.
    for (std::uint8_t scan : {60, 72, 83}) {
        In.ExtendedKey = true;
        EXPECT_EQ(Press(scan), scan);
        EXPECT_TRUE(In.ExtendedKey);
    }
}

// ---- chat ----------------------------------------------------------------------------------

class ChatTest : public SysopKeysTest {
  protected:
    // Runs a chat started with Alt-C over the scripted keys (the sysop's are read before the
    // caller's). Without an ESC the chat waits on; a short idle timeout then ends the session
    // with the chat still on the screen. Returns the exit code (-1: the chat returned).
    int RunChat(std::string_view sysop, std::string_view caller) {
        Cfg.InactivityTimeout = 1;
        Console(sysop);
        Port().Receive(caller);
        // key_ holds what Press returned and is only updated when the chat returns without ending
        // the program.
        return ExitCodeOf([&] { key_ = Press(ScanAltC); });
    }
    // Trailing spaces are cut, so an empty row reads as "".
    static std::string Text(int row) {
        std::string r = Row(row);
        std::size_t end = r.find_last_not_of(' ');
        return end == std::string::npos ? "" : r.substr(0, end + 1);
    }
    std::uint8_t key_ = 0;
};

TEST_F(ChatTest, BothSidesOnTheirOwnHalves) {
    EXPECT_EQ(RunChat("Hi", "Yo"), 0);
    // The sysop writes on rows 3-11 in colour 14 and the caller on rows 14-22 in colour 10. Each
    // line starts after a blank first column.
    EXPECT_EQ(Text(3), " Hi");
    EXPECT_EQ(Fg(2, 3), 14);
    EXPECT_EQ(Text(14), " Yo");
    EXPECT_EQ(Fg(2, 14), 10);
    EXPECT_NE(Row(12).find("[ Sam Sysop ]"), std::string::npos) << Row(12);
    EXPECT_NE(Row(13).find("[ Anna Caller ]"), std::string::npos) << Row(13);
    // Both name labels end at column 78.
    EXPECT_EQ(Row(12).find_last_not_of(' '), 77u);
    EXPECT_EQ(Row(13).find_last_not_of(' '), 77u);
    // the caller's screen got the same text
    EXPECT_NE(Port().Sent.find("Hi"), std::string::npos);
    EXPECT_NE(Port().Sent.find("Yo"), std::string::npos);
}

TEST_F(ChatTest, WordWrap) {
    struct Case {
        const char* Name;
        std::string Typed, Row3, Row4;
    } cases[] = {
        {"a word moves whole", std::string(72, 'x') + " hellowor", " " + std::string(72, 'x'),
         " hellowor"},
        {"no separator: only the last character moves", std::string(78, 'y') + "z",
         " " + std::string(77, 'y'), " yz"},
        {"slash stays on the line", std::string(70, 'a') + "/bcdefghij",
         " " + std::string(70, 'a') + "/", " bcdefghij"},
        {"hyphen", std::string(70, 'a') + "-bcdefghij", " " + std::string(70, 'a') + "-",
         " bcdefghij"},
        {"backslash", std::string(70, 'a') + "\\bcdefghij", " " + std::string(70, 'a') + "\\",
         " bcdefghij"},
        {"space typed last", std::string(77, 'w') + " v", " " + std::string(77, 'w'), " v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StartFreshDoor();
        EXPECT_EQ(RunChat(c.Typed, ""), 0);
        EXPECT_EQ(Text(3), c.Row3);
        EXPECT_EQ(Text(4), c.Row4);
        EXPECT_EQ(Text(5), "");
    }
}

TEST_F(ChatTest, EnterOnTheLastLineScrollsByFive) {
    // Enter on a side's ninth row scrolls that side up by five rows. After 1-9, rows 3-6 hold 6-9
    // and N lands on row 7; the caller's side does the same with f-j.
    EXPECT_EQ(RunChat("1\r2\r3\r4\r5\r6\r7\r8\r9\rN", "a\rb\rc\rd\re\rf\rg\rh\ri\rj"), 0);
    std::vector<std::string> sysop, caller;
    for (int r = 3; r <= 11; ++r)
        sysop.push_back(Text(r));
    for (int r = 14; r <= 22; ++r)
        caller.push_back(Text(r));
    EXPECT_EQ(sysop, (std::vector<std::string>{" 6", " 7", " 8", " 9", " N", "", "", "", ""}));
    EXPECT_EQ(caller, (std::vector<std::string>{" f", " g", " h", " i", " j", "", "", "", ""}));
    // Row 12 is the divider: a space and then box-drawing characters.
    EXPECT_EQ(Text(12).substr(0, 4), " " + std::string("───"_cp));
}

TEST_F(ChatTest, Backspace) {
    // at the start of the caller's first row nothing happens; across a line end it moves up
    EXPECT_EQ(RunChat("abc\r\b\bX", "\b\bab\r\bZ"), 0);
    EXPECT_EQ(Text(3), " abX");
    EXPECT_EQ(Text(4), "");
    EXPECT_EQ(Text(14), " abZ");
    EXPECT_EQ(Text(15), "");
}

TEST_F(ChatTest, CtrlWClearsOnlyThatSide) {
    // Ctrl-W (0x17) clears only the sysop's half, and typing starts again on row 3; the caller's
    // "keep" stays.
    EXPECT_EQ(RunChat("hello\rworld\x17hi", "keep"), 0);
    EXPECT_EQ(Text(3), " hi");
    EXPECT_EQ(Text(4), "");
    EXPECT_EQ(Text(14), " keep");
}

TEST_F(ChatTest, CallerEnterAsCrLfIsOneLine) {
    // The LF after a CR and the NUL after a CR are dropped, so each pair makes a single line
    // break.
    EXPECT_EQ(RunChat("", std::string_view("a\r\nb\r\0c", 8)), 0);
    EXPECT_EQ(Text(14), " a");
    EXPECT_EQ(Text(15), " b");
    EXPECT_EQ(Text(16), " c");
}

TEST_F(ChatTest, CtrlRRedrawsEverything) {
    // Ctrl-R (0x12) redraws both halves, the borders on rows 2 and 23, and the chat's row-24 line.
    // The line is sent a second time, which is why "ESC ends" appears twice.
    EXPECT_EQ(RunChat("abc\x12", "xyz"), 0);
    EXPECT_EQ(Text(3), " abc");
    EXPECT_EQ(Text(14), " xyz");
    EXPECT_NE(Row(2).find_first_not_of(' '), std::string::npos);  // top border
    EXPECT_NE(Row(23).find_first_not_of(' '), std::string::npos); // bottom border
    // The chat's own line on row 24, drawn again (the idle end clears the row afterwards).
    const std::string& sent = Port().Sent;
    std::size_t first = sent.find("ESC ends");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(sent.find("ESC ends", first + 1), std::string::npos);
}

TEST_F(ChatTest, EscapeEndsAndAsksForARedraw) {
    Screen().GotoXY(20, 8);
    SetColour(4, 2);
    // An inactivity timeout of 0 is used here, and Press is called directly rather than through
    // ExitCodeOf, because the caller's ESC ends the chat normally.
    Cfg.InactivityTimeout = 0;
    Console("Hi");
    Port().Receive("Yo\x1b");
    // Ending the chat returns KeyRedraw, clears both halves and row 24, and restores the cursor
    // position and colours from before the chat.
    EXPECT_EQ(Press(ScanAltC), KeyRedraw);
    EXPECT_FALSE(Status.ChatActive);
    for (int r = 3; r <= 22; ++r)
        EXPECT_EQ(Text(r), "") << r;
    EXPECT_EQ(Text(24), "");
    EXPECT_EQ(Screen().CursorX(), 20);
    EXPECT_EQ(Screen().CursorY(), 8);
    EXPECT_EQ(Screen().Foreground(), 4);
    EXPECT_EQ(Screen().Background(), 2);

    // the sysop's ESC ends it too, and the redraw key reaches the screen's GetKey
    ConsoleScan(ScanAltC);
    Console("\x1b");
    EXPECT_EQ(GetKey(), KeyRedraw);
}

TEST_F(ChatTest, AltCInsideAChatStartsNoSecondOne) {
    // a second chat would take the one ESC and leave the first waiting until the idle end
    ConsoleScan(ScanAltC);
    // The Alt-C queued before "x" does not start a second chat. The caller's ESC ends the first,
    // so the chat returns (-1) with KeyRedraw.
    EXPECT_EQ(RunChat("x", "\x1b"), -1);
    EXPECT_EQ(key_, KeyRedraw);
}

} // namespace
} // namespace zv
