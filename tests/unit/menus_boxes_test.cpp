/*
 * Tests the boxes the door draws over the main screen: the about box, the farewell on returning to
 * the BBS with its optional question, and the lock-out notice, either built in or read from
 * LOCKOUT.ANS. The fixture swaps the main screen's logo and menu hooks for counters, so each test
 * can tell by a count whether a box hands back to the logo, to the menu, or to neither. Keys come
 * from the test port. With InactivityTimeout at 1, a box that waits for a key that never arrives
 * ends as an idle caller, and ExitCodeOf catches that end.
 */
#include "input_test_support.h"

#include "menus/boxes.h"
#include "menus/main_screen.h"
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

using test::ExitCodeOf;

// Counts the calls to MainScreen.ShowLogo and MainScreen.DrawMainMenu; SetUp zeroes both before
// each test.
int gLogos = 0;
int gMenus = 0;

class BoxesTest : public test::InputDoorTest {
  protected:
    void SetUp() override {
        InputDoorTest::SetUp();
        Door.DataPath = Dir();
        Cfg.BbsName = "My BBS";
        gLogos = gMenus = 0;
        MainScreen.ShowLogo = [] { ++gLogos; };
        MainScreen.DrawMainMenu = [] { ++gMenus; };
        test::SetLanguageStrings({{1, "Yes"},
                                  {2, "No"},
                                  {18, "Press Any Key"},
                                  {70, "Goodbye!"},
                                  {71, "Thanks for trying the booths"},
                                  {76, "Leave for the BBS?"}});
        Lang.HotKeys = {'Y', 'N'};
    }
    // Puts back default hooks, so later tests never call lambdas that touch this file's counters.
    void TearDown() override {
        MainScreen = MainScreenHooks{};
        InputDoorTest::TearDown();
    }
    static std::string Row(int r) { return Screen().RowText(r); }
};

// The waiting key is read, which leaves Incoming empty. The logo is shown once, and rows 3-22 are
// left blank.
TEST_F(BoxesTest, AboutBoxClearsAndBringsTheLogoBackAfterAKey) {
    Port().Receive("x");
    AboutBox();
    EXPECT_TRUE(Port().Incoming.empty());
    EXPECT_EQ(gLogos, 1);
    for (int r = 3; r <= 22; ++r)
        EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
}

TEST_F(BoxesTest, AboutBoxDrawsEveryRowOnTheSameColumns) {
    // The key is held back by an idle end so that the box stays on the screen.
    Cfg.InactivityTimeout = 1;
    // The two prompts differ by one character, but the box edges must not move when the prompt
    // text grows.
    for (const std::string prompt : {"Press Any Key", "Press Any Key!"}) {
        SCOPED_TRACE(prompt);
        test::SetLanguageStrings({{18, prompt}, {71, "Thanks for trying the booths"}});
        Screen().Reset();
        // Restarts the idle timer and clears the exit flag that the first pass's idle end left, so
        // that each pass runs the box afresh.
        In.LastKeyTime = ClockSeconds();
        Door.Exiting = false;
        EXPECT_EQ(ExitCodeOf([] { AboutBox(); }), 0);
        // Every row of the box, top and bottom included, runs from column 4 to column 77.
        for (int r = 3; r <= 22; ++r) {
            SCOPED_TRACE(r);
            const std::string row = Row(r);
            // Index 3 is column 4 and index 76 is column 77; indexes 2 and 77 are the blank
            // columns just outside.
            EXPECT_NE(static_cast<unsigned char>(row[3]), ' ');
            EXPECT_NE(static_cast<unsigned char>(row[76]), ' ');
            EXPECT_EQ(row[77], ' ');
            EXPECT_EQ(row[2], ' ');
        }
        EXPECT_NE(Row(5).find("ZAV Voting Door Version 0.30"), std::string::npos);
        EXPECT_NE(Row(11).find("Thanks for trying the booths"), std::string::npos);
        EXPECT_NE(Row(22).find(prompt + " [ ]"), std::string::npos);
    }
}

// The cut applies to the name followed by "...": 20 + 3 = 23 fits, so it shows whole; the second
// name has 25 characters, 28 with the dots, so only its first 24 remain and no dots.
TEST_F(BoxesTest, ReturnToBbsNameIsCutTo24) {
    struct Case {
        std::string Bbs;
        std::string Shown;
    } cases[] = {
        {"Twenty Character BBS", "Returning To Twenty Character BBS..."},
        {"A Name Of 26 Characters!!", "Returning To A Name Of 26 Characters!"},
    };
    Cfg.ConfirmReturn = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bbs);
        Cfg.BbsName = c.Bbs;
        Door.Exiting = false;
        Screen().Reset();
        EXPECT_EQ(ExitCodeOf([] { ReturnToBbs(); }), 0);
        std::string row = Row(20);
        std::size_t at = row.find("Returning To");
        ASSERT_NE(at, std::string::npos);
        // The extra character must be a blank, which proves nothing of the name or the dots
        // follows the cut.
        EXPECT_EQ(row.substr(at, c.Shown.size() + 1), c.Shown + " ");
        EXPECT_NE(Row(17).find("Goodbye!"), std::string::npos);
    }
    // Leaving for the BBS never redraws the main menu.
    EXPECT_EQ(gMenus, 0);
}

TEST_F(BoxesTest, ReturnToBbsConfirmation) {
    Cfg.ConfirmReturn = true;
    // ESC answers the question with No: the menu is drawn again once and no farewell is sent.
    Port().Receive("\x1b");
    ReturnToBbs(); // No: back to the menu
    EXPECT_EQ(gMenus, 1);
    EXPECT_NE(Port().Sent.find("Leave for the BBS?"), std::string::npos);
    EXPECT_EQ(Port().Sent.find("Returning To"), std::string::npos);

    // Enter takes the other answer, so the door ends with exit code 0.
    Port().Receive("\r");
    Screen().Reset();
    EXPECT_EQ(ExitCodeOf([] { ReturnToBbs(); }), 0);
    // The farewell covers the question it replaces.
    std::string row = Row(17);
    EXPECT_EQ(row.find("BBS?"), std::string::npos);
    EXPECT_NE(row.find("Goodbye!"), std::string::npos);
}

TEST_F(BoxesTest, LockOutNoticeBuiltInAndFromFile) {
    Port().Receive("x");
    LockOutNotice();
    EXPECT_EQ(gLogos, 1);
    EXPECT_NE(Row(17).find("Your SysOp Has Gotten Tired Of Your Petulant Behaviour"),
              std::string::npos);
    EXPECT_NE(Row(20).find("Press Any Key [ ]"), std::string::npos);
    // The cursor waits inside the brackets.
    EXPECT_EQ(Screen().CursorY(), 20);
    // CursorX is 1-based, so index CursorX - 2 is the cell left of the cursor.
    EXPECT_EQ(Row(20)[static_cast<std::size_t>(Screen().CursorX() - 2)], '[');

    // The file's text lands on row 1 and its three CR LF pairs leave the cursor on row 4.
    const std::string art = "You are out.\r\n\r\n\r\n";
    WriteFile("LOCKOUT.ANS", art);
    Screen().Reset();
    Port().Sent.clear();
    // The display takes one waiting key per byte it shows; the last one is for the prompt.
    Port().Receive(std::string(art.size(), 'x') + "y");
    LockOutNotice();
    EXPECT_NE(Port().Sent.find("You are out."), std::string::npos);
    EXPECT_EQ(Port().Sent.find("Petulant"), std::string::npos);
    // The prompt lands on the row where the file ended.
    EXPECT_NE(Row(4).find("Press Any Key [ ]"), std::string::npos);
}

} // namespace
} // namespace zv
