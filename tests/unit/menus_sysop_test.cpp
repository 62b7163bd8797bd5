// The sysop menu in process: its keys, its screen, booth deletion on real files, locking a
// caller out and the activity log.
#include "menus/sysop_menu.h"

#include "door/log.h"
#include "menu_keys_fixture.h"
#include "menus/main_screen.h"
#include "votedb/prompts.h"
#include "votedb/user_startup.h"
#include "votedb/vote_db.h"
#include "votedb_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;

using test::kBarBack;
using test::kEsc;

// Counters bumped by the hooks that SetUp installs, so a test can tell how often the logo, the
// item lines and the new-booths line were drawn; SetUp zeroes all three before each test.
int gLogos = 0;
int gItemRedraws = 0;
int gNewBoothLines = 0;

class SysopMenuTest : public test::MenuKeysTest {
  protected:
    // Makes the caller the sysop by both name and level (100 meets SysopLevel 100), swaps the
    // screen hooks for counters and loads only the language strings the menu needs, keyed by
    // number; the tests show %B, %U and %T in them replaced by booth title, user and target name.
    void SetUp() override {
        MenuKeysTest::SetUp();
        Caller.UserName = "Sam Sysop";
        Caller.SecurityLevel = 100;
        Cfg.SysopLevel = 100;
        Cfg.SysopName = "Sam Sysop";
        Cfg.BbsName = "The Board";
        gLogos = gItemRedraws = gNewBoothLines = 0;
        MainScreen.ShowLogo = [] { ++gLogos; };
        MainScreen.RedrawMenuItems = [] { ++gItemRedraws; };
        SetNewBoothsLine([] { ++gNewBoothLines; });
        test::SetLanguageStrings({{1, "Yes"},
                                  {2, "No"},
                                  {7, "Sysop Menu"},
                                  {10, "Delete A Booth"},
                                  {11, "Lock Out A User"},
                                  {12, "View The Log"},
                                  {13, "Exit This Menu"},
                                  {72, "Delete %B?"},
                                  {73, "Deleted."},
                                  {74, "Logging is off."},
                                  {75, "Delete the log?"},
                                  {84, "Name to lock out:"},
                                  {85, "Locked out!"},
                                  {94, "Run By"},
                                  {116, "%U deleted the booth \"%B\"."},
                                  {117, "%U locked out %T."},
                                  {118, "%U viewed the log."}});
    }
    // Puts back empty hooks and clears the new-booths line so the counting lambdas cannot reach
    // later tests after this fixture is gone.
    void TearDown() override {
        MainScreen = MainScreenHooks{};
        SetNewBoothsLine(nullptr);
        MenuKeysTest::TearDown();
    }
    // The item rows (17-20) whose text carries the bar.
    static std::vector<int> BarRows() {
        // Reads the cell At(20, r) on each item row; the attribute's high nibble is the
        // background, so a row counts as lit when it equals kBarBack, and after any selection
        // exactly one row is expected.
        std::vector<int> rows;
        for (int r = 17; r <= 20; ++r)
            if (Screen().At(20, r).Attr >> 4 == kBarBack) rows.push_back(r);
        return rows;
    }
    std::string FileOrNone(const std::string& name) const {
        return Exists(name) ? ReadFile(name) : "<none>";
    }
    // What the caller was sent, without the colour and cursor sequences.
    std::string SentText() {
        // Scans the raw bytes sent; on ESC followed by '[' it skips to the first letter, which
        // ends a sequence such as "\x1b[0;37;40m" or "\x1b[13C", and the loop's ++i then drops
        // that letter too; an ESC not followed by '[' is kept.
        std::string out;
        const std::string& s = Port().Sent;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
                i += 2;
                while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i])))
                    ++i;
                continue;
            }
            out += s[i];
        }
        return out;
    }
    // The log sits under the configured base name, so base "VADEVOZ" gives "VADEVOZ.LOG", the name
    // DeleteBoothTest also lists.
    std::string LogName() const { return Cfg.FileBaseName + ".LOG"; }
};

TEST_F(SysopMenuTest, SelectionKeys) {
    // Each case puts the bar on item From, feeds Keys and expects item Chosen to be selected and
    // to be the only lit row, at 16 + Chosen; \x05 moves up, \x18 moves down, and CR or space
    // confirms.
    struct Case {
        int From;
        std::string Keys;
        int Chosen;
    } cases[] = {
        {1, "3", 3}, // a digit chooses at once
        {1, "G", 3}, // the 12th hot key
        {1, "g", 3}, // in either case
        {1, "D", 1},
        {2, "L", 2},
        {3, "E", 4},
        {1, "\x1b", 4}, // ESC leaves from any item
        {2, "\x1b", 4},
        {3, "\x1b", 4},
        {1, "\x05\r", 4}, // up from the first wraps to the last
        {4, "\x18 ", 1},  // down from the last wraps to the first
        {2, "\x18\x18\x05\r", 3},
        {2, "z?\r", 2}, // other keys are ignored
    };
    // The screen is reset and the menu redrawn for each case so a bar left on another row by the
    // previous case cannot be counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        SysopMenuData.SysopItem = static_cast<std::uint8_t>(c.From);
        Screen().Reset();
        DrawSysopMenu();
        Run(c.Keys, [] { SysopMenuSelect(); });
        EXPECT_EQ(SysopMenuData.SysopItem, c.Chosen);
        EXPECT_EQ(BarRows(), std::vector<int>{16 + c.Chosen});
    }
}

TEST_F(SysopMenuTest, ScreenLaysOutTitleItemsAndInformationBox) {
    // Two 30-column boxes side by side from column 10: the title and items on the left, the
    // version, sysop name and board name on the right; the new-booths line is drawn once as part
    // of the screen.
    DrawSysopScreen();
    EXPECT_EQ(gNewBoothLines, 1);
    // Thirty bytes: one end byte, 28 fill bytes, one end byte; Row(14) from index 9 holds two of
    // them with a space between, 61 in all.
    const std::string top = "\xda" + std::string(28, '\xc4') + "\xbf";
    EXPECT_EQ(Row(14).substr(9, 61), top + " " + top);
    // "Sysop Menu" is 10 wide, so 9 spaces on each side plus the two side bytes make the box's 30
    // columns.
    EXPECT_EQ(Row(15).substr(9, 30),
              "\xb3" + std::string(9, ' ') + "Sysop Menu" + std::string(9, ' ') + "\xb3");
    EXPECT_NE(Row(15).find("\xb3       ZAV-Vote v0.30       \xb3"), std::string::npos);
    const std::vector<std::string> items = {"Delete A Booth", "Lock Out A User", "View The Log",
                                            "Exit This Menu"};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Row(16 + k)[14], '0' + k);
        EXPECT_EQ(Row(16 + k).substr(18, items[k - 1].size()), items[k - 1]);
        // The information box on the right, from column 41 to 70.
        EXPECT_NE(Row(16 + k)[40], ' ');
        EXPECT_NE(Row(16 + k)[69], ' ');
        EXPECT_EQ(Row(16 + k)[70], ' ');
    }
    EXPECT_NE(Row(17).find("\xb4 Run By \xc3"), std::string::npos);
    // "Sam Sysop" is 9 wide, so the 28 inner columns leave 9 spaces before it and 10 after.
    EXPECT_EQ(Row(18).substr(40, 30),
              "\xb3" + std::string(9, ' ') + "Sam Sysop" + std::string(10, ' ') + "\xb3");
    EXPECT_NE(Row(19).find("The Board"), std::string::npos);
    // Each item row starts from column 1 after the row above ended with a new line.
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        // "\x1b[13C" moves 13 columns right from column 1, so the cap lands at index 13 and the
        // digit at index 14, matching the Row(16 + k)[14] check above.
        const std::string cap = "\r\n\x1b[13C\x1b[0;1;47;37m\xdd\x1b[0;30;47m" + std::to_string(k) +
                                "\x1b[1m\xde\x1b[0;37;40m  ";
        EXPECT_NE(Port().Sent.find(cap), std::string::npos);
    }
}

// Three keys are queued before the menu runs: "3" picks the log item, "x" answers the logging-off
// notice, ESC leaves; the queue is then checked to be empty, so every key was read.
TEST_F(SysopMenuTest, DigitThreeRunsTheLogItemAtOnceAndEscapeLeaves) {
    Cfg.LoggingDisabled = true;
    // "3" runs item 3 (logging is off: the notice waits for a key), ESC leaves the menu.
    Port().Receive("3");
    Port().Receive("x");
    Port().Receive("\x1b");
    Screen().Reset();
    EXPECT_EQ(ExitCodeOf([] { SysopMenu(); }), -1);
    EXPECT_TRUE(Port().Incoming.empty());
    EXPECT_NE(Port().Sent.find("Logging is off."), std::string::npos);
    // The notice's row is cleared after the key.
    EXPECT_EQ(Row(22), std::string(80, ' '));
    // The item lines are redrawn once, after the notice row is cleared.
    EXPECT_EQ(gItemRedraws, 1);
    // With logging off, opening the log item neither writes an entry nor creates the file.
    EXPECT_FALSE(Exists(LogName()));
}

TEST_F(SysopMenuTest, LoggingOffShowsTheNoticeOnRow22AndWaitsForAKey) {
    Cfg.LoggingDisabled = true;
    // The caller goes idle in front of the notice.
    EXPECT_EQ(ExitCodeOf([] { ActivityLogScreen(); }), 0);
    EXPECT_NE(Row(22).find("Logging is off."), std::string::npos);
}

TEST_F(SysopMenuTest, LockingOutACaller) {
    // Typed names are compared with this name; "sam sysop" in lower case is still refused, so the
    // comparison ignores case.
    Door.SysopFullName = "Sam Sysop";
    const std::string before = "; troublemakers\r\nOld Name\r\n";
    struct Case {
        std::string Keys;
        // Names are stored capitalised word by word, as "john smith" gives "John Smith" and "JOHN
        // o'neil" gives "John O'neil".
        std::string Appended; // "" for nothing
        bool Denied;
    } cases[] = {
        {"john smith\r ", "John Smith", false},
        {"JOHN o'neil\r ", "John O'neil", false},
        {"sam sysop\r ", "", true},    // the sysop's own name
        {"\r", "", false},             // an empty name writes nothing
        {"john smith\x1b", "", false}, // nor does ESC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        // The lockout file is restored and the log removed for each case, so any appended line or
        // new log can only come from this case.
        WriteFile("VADEVOZ.LOK", before);
        std::remove(PathOf(LogName()).c_str());
        Screen().Reset();
        Port().Sent.clear();
        Run(c.Keys, [] { LockOutCaller(); });
        if (c.Appended.empty()) {
            EXPECT_EQ(ReadFile("VADEVOZ.LOK"), before);
            EXPECT_FALSE(Exists(LogName()));
        } else {
            EXPECT_EQ(ReadFile("VADEVOZ.LOK"), before + c.Appended + "\r\n");
            // The log names the locked-out caller in upper case, through %T in string 117.
            EXPECT_NE(ReadFile(LogName()).find("Sam Sysop locked out " + UpperCopy(c.Appended)),
                      std::string::npos);
            EXPECT_NE(Port().Sent.find("Locked out!"), std::string::npos);
        }
        // SentText strips the colour sequences so the padded refusal can be matched as one run of
        // text.
        EXPECT_EQ(SentText().find("      Access Denied!     ") != std::string::npos, c.Denied);
        // The item lines are back over the box.
        EXPECT_EQ(Row(18).substr(18, 21), "Lock Out A User      ");
        EXPECT_EQ(Row(17).substr(9, 4), "    ");
    }
}

class DeleteBoothTest : public SysopMenuTest {
  protected:
    void SetUp() override {
        SysopMenuTest::SetUp();
        using namespace test;
        // Booth 2, "Mine", is Anna Caller's; the other two come from MakeBooth alone.
        BoothRecord mine = MakeBooth("Mine", 1);
        mine.Creator = "Anna Caller";
        WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("First", 2), mine, MakeBooth("Third", 3)}));
        WriteFile("VADEVOZ.ASR",
                  AnswerBytes({MakeAnswers("a"), MakeAnswers("b"), MakeAnswers("c")}));
        // Votes are booth-number pairs: Sam voted on all three booths, Anna only on booth 2, the
        // one the tests delete.
        WriteFile("VADEVOZ.USR", UserBytes({MakeUser("Sam Sysop", "", {{1, 1}, {2, 2}, {3, 1}}),
                                            MakeUser("Anna Caller", "", {{2, 1}})}));
        // Comments carry booth numbers: Anna's is on booth 2 and Sam's on booth 3, which becomes
        // booth 2 once booth 2 is deleted.
        WriteFile("VADEVOZ.CMT",
                  MakeComment(2, "Anna Caller", "Mine!") + MakeComment(3, "Sam Sysop", "Third!"));
        LoadBooths();
        FindUser();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const char* name :
             {"VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT", "VADEVOZ.LOG"})
            out.push_back(FileOrNone(name));
        return out;
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (const BoothRecord& b : test::ReadBooths(ReadFile("VADEVOZ.IDX")))
            out.push_back(b.Title.Str());
        return out;
    }
};

TEST_F(DeleteBoothTest, NoLeavesEveryFileAsItWas) {
    const std::vector<std::string> before = Files();
    // Each way of saying no first picks booth 2 with "2\r", then answers with a bare CR, with ESC
    // or with "n"; the CR case passes only if the default answer is no.
    for (const std::string& keys : {std::string("2\r\r"), "2\r" + kEsc, std::string("2\rn")}) {
        SCOPED_TRACE(keys);
        Run(keys, [] { DeleteBoothScreen(); });
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(Votes.BoothCount, 3);
    }
    EXPECT_NE(Port().Sent.find("Delete Mine?"), std::string::npos);
}

TEST_F(DeleteBoothTest, YesDeletesTheBoothEverywhereAndLogsIt) {
    // Traced: the answers shrink from 3 records to 2; Sam's vote on old booth 3 (1) now sits at
    // index 2, while Anna's only vote was on the deleted booth, so her index 2 is 0; Sam's comment
    // is renumbered 3 to 2 and Anna's is gone.
    Run("2\ry ", [] { DeleteBoothScreen(); });
    EXPECT_EQ(Titles(), (std::vector<std::string>{"First", "Third"}));
    EXPECT_EQ(ReadFile("VADEVOZ.ASR").size(), 2 * kAnswerRecordSize);
    std::vector<UserRecord> users = test::ReadUsers(ReadFile("VADEVOZ.USR"));
    EXPECT_EQ(users[0].Voted[2], 1);
    EXPECT_EQ(users[1].Voted[2], 0);
    EXPECT_EQ(ReadFile("VADEVOZ.CMT"), test::MakeComment(2, "Sam Sysop", "Third!"));
    EXPECT_NE(ReadFile(LogName()).find("Sam Sysop deleted the booth \"Mine\"."), std::string::npos);
    EXPECT_NE(Port().Sent.find("Deleted."), std::string::npos);
    EXPECT_EQ(gLogos, 1);
}

TEST_F(DeleteBoothTest, ACallerBelowSysopLevelSeesOnlyOwnBooths) {
    Caller.UserName = "Anna Caller";
    Caller.SecurityLevel = 10;
    FindUser();
    // The only entry of the list is the caller's own booth.
    Run("\ry ", [] { DeleteBoothScreen(); });
    EXPECT_EQ(Titles(), (std::vector<std::string>{"First", "Third"}));
    EXPECT_NE(ReadFile(LogName()).find("Anna Caller deleted the booth \"Mine\"."),
              std::string::npos);
}

TEST_F(SysopMenuTest, ViewingTheLogLogsItAndDeletingRestartsIt) {
    const std::string old = "Old entry\r\n";
    // Run twice: kept, the log gains a "viewed" entry after the old text; deleted, it restarts
    // with a creation header and a deletion entry, and no "viewed" entry is added.
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        WriteFile(LogName(), old);
        Screen().Reset();
        Port().Sent.clear();
        // The display takes one waiting key per byte it shows; then the pause and the answer.
        Run(std::string(old.size(), 'x') + " " + (remove ? "y" : "\r"),
            [] { ActivityLogScreen(); });
        EXPECT_NE(Port().Sent.find("Old entry"), std::string::npos);
        EXPECT_NE(Port().Sent.find("Delete the log?"), std::string::npos);
        const std::string log = ReadFile(LogName());
        if (remove) {
            EXPECT_EQ(log.find("Old entry"), std::string::npos);
            EXPECT_EQ(log.find("viewed the log"), std::string::npos);
            EXPECT_NE(log.find("ZAV-Vote Log File was created on"), std::string::npos);
            EXPECT_NE(log.find("Sam Sysop deleted the log file."), std::string::npos);
        } else {
            EXPECT_EQ(log.substr(0, old.size()), old);
            EXPECT_NE(log.find("Sam Sysop viewed the log."), std::string::npos);
        }
        // The menu screen is back.
        EXPECT_NE(Row(15).find("Sysop Menu"), std::string::npos);
        // The bottom border on row 23 shows that the whole menu screen came back, not only the
        // item lines.
        EXPECT_NE(Row(23).find("\xdf\xfe\xdc"), std::string::npos) << "the bottom border";
    }
}

} // namespace
} // namespace zv
