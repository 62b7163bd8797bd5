// The setup menu in process: which items the bar and the digits reach, changing the alias
// (with the comment headers on disk) and the language item.
#include "menus/setup_menu.h"

#include "door/log.h"
#include "menu_keys_fixture.h"
#include "menus/main_screen.h"
#include "menus/sysop_menu.h"
#include "votedb/alias_language.h"
#include "votedb/vote_db.h"
#include "votedb_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;
using test::MakeUser;

using test::kBarBack;
using test::kEsc;

// Counts calls to the RedrawMenuItems hook; the language test expects one redraw after the
// language changes.
int gItemRedraws = 0;

class SetupMenuTest : public test::MenuKeysTest {
  protected:
    void SetUp() override {
        MenuKeysTest::SetUp();
        Caller.UserName = "Anna Caller";
        // Foreground 8 is the colour UnavailableItemsAreDrawnDisabled expects for items that do
        // not apply.
        Cfg.ColourDisabled = 8;
        gItemRedraws = 0;
        MainScreen.RedrawMenuItems = [] { ++gItemRedraws; };
        test::SetLanguageStrings({{1, "Yes"},
                                  {2, "No"},
                                  {8, "Personal Setup"},
                                  {13, "Exit This Menu"},
                                  {14, "About ZAV-Vote"},
                                  {15, "Change Alias"},
                                  {16, "Change Language"},
                                  {33, "Saving..."},
                                  {65, "Your new alias:"},
                                  {92, "Taken!"},
                                  {104, "Pick one"},
                                  {106, "%U is now %T."}});
    }
    void TearDown() override {
        MainScreen = MainScreenHooks{};
        MenuKeysTest::TearDown();
    }
    std::string FileOrNone(const std::string& name) const {
        return Exists(name) ? ReadFile(name) : "<none>";
    }
    // Writes the user file and then runs FindUser, so Votes.CurrentUser holds the record
    // ChangeAlias will edit; the order matters.
    void Users(const std::vector<UserRecord>& users) {
        WriteFile("VADEVOZ.USR", test::UserBytes(users));
        FindUser();
    }
};

// Items 1 and 4 are always open, item 2 only with aliases enabled, and item 3 only when there is
// more than one language. In the cases, \x18 moves down, \x05 up, ESC jumps to item 4, and the hot
// keys A, C, L and E stand for items 1 to 4.
TEST_F(SetupMenuTest, BarAndDigitsSkipItemsThatDoNotApply) {
    struct Case {
        bool Aliases, SingleLanguage;
        int From;
        std::string Keys;
        int Chosen;
    } cases[] = {
        // Neither alias nor language: only items 1 and 4.
        {false, true, 1, "\x18\r", 4},
        {false, true, 4, "\x18\r", 1},
        {false, true, 1, "\x05\r", 4},
        {false, true, 4, "\x05\r", 1},
        {false, true, 1, "23C\r", 1}, // digits and hot keys of the missing items do nothing
        {false, true, 1, "A", 1},
        {false, true, 1, "E", 4},
        {false, true, 2, "\x1b", 4},
        // Aliases only.
        {true, true, 1, "\x18\r", 2},
        {true, true, 2, "\x18\r", 4},
        {true, true, 4, "\x05\r", 2},
        {true, true, 1, "3\x18\r", 2},
        {true, true, 1, "c", 2},
        // Languages only.
        {false, false, 1, "\x18\r", 3},
        {false, false, 3, "\x05\r", 1},
        {false, false, 4, "\x05\r", 3},
        {false, false, 1, "L", 3},
        // Both.
        {true, false, 4, "\x18\x18\x18\r", 3},
        {true, false, 1, "\x05\x05\r", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys + " from " + std::to_string(c.From) + (c.Aliases ? " aliases" : "") +
                     (c.SingleLanguage ? "" : " languages"));
        Cfg.AliasesEnabled = c.Aliases;
        Votes.SingleLanguage = c.SingleLanguage;
        SetupMenuData.SetupItem = static_cast<std::uint8_t>(c.From);
        // The width is given by hand because the test calls DrawSetupMenu and SetupMenuSelect
        // without SetupMenu. Column 20, the one probed below, lies inside a 16-wide bar starting
        // at column 18.
        SetupMenuData.SetupBarWidth = 16;
        Screen().Reset();
        DrawSetupMenu();
        Run(c.Keys, [] { SetupMenuSelect(); });
        EXPECT_EQ(SetupMenuData.SetupItem, c.Chosen);
        std::vector<int> bars;
        // Item n sits on row 16 + n, so rows 17-20 hold items 1-4.
        for (int r = 17; r <= 20; ++r)
            if (Screen().At(20, r).Attr >> 4 == kBarBack) bars.push_back(r);
        EXPECT_EQ(bars, std::vector<int>{16 + c.Chosen});
    }
}

// The longest label, "Change Language", has 15 characters; a leading blank and one more cell give
// 17 cells, and substr(17, 17) reads exactly those columns.
TEST_F(SetupMenuTest, BarIsOneWiderThanTheLongestItemAfterItsLeadingBlank) {
    Cfg.AliasesEnabled = true;
    // The caller goes idle on item 2, so the bar stays to be measured.
    Port().Receive("\x18");
    EXPECT_EQ(ExitCodeOf([] { SetupMenu(); }), 0);
    // "Change Language" (15) is the longest: a blank, 16 places, columns 18-34.
    auto barred = [](int col) { return Screen().At(col, 18).Attr >> 4 == kBarBack; };
    // Columns 17 and 35 are the cells just outside the bar on each side.
    EXPECT_FALSE(barred(17));
    EXPECT_TRUE(barred(18));
    EXPECT_TRUE(barred(34));
    EXPECT_FALSE(barred(35));
    EXPECT_EQ(Row(18).substr(17, 17), " Change Alias    ");
}

// With aliases off and a single language, items 2 and 3 (rows 18 and 19) are drawn in the disabled
// foreground 8, and items 1 and 4 are not.
TEST_F(SetupMenuTest, UnavailableItemsAreDrawnDisabled) {
    Cfg.AliasesEnabled = false;
    Votes.SingleLanguage = true;
    DrawSetupScreen();
    auto fg = [](int col, int row) { return Screen().At(col, row).Attr & 0x0F; };
    EXPECT_NE(Row(15).find("Personal Setup"), std::string::npos);
    EXPECT_EQ(Row(18).substr(18, 12), "Change Alias");
    EXPECT_EQ(fg(19, 18), 8);
    EXPECT_EQ(fg(19, 19), 8);
    EXPECT_NE(fg(19, 17), 8);
    EXPECT_NE(fg(19, 20), 8);
    // Each item row starts from column 1 after the row above ended with a new line; the caps
    // of items 2 and 3 leave their colours to the item's own two blanks.
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        // The expected bytes for item k: CR LF, a cursor move 13 columns right, then the item's
        // digit between two cap characters in their colours.
        const std::string cap =
            "\r\n\x1b[13C\x1b[0;1;47;37m\xdd\x1b[0;30;47m" + std::to_string(k) + "\x1b[1m\xde";
        const std::size_t at = Port().Sent.find(cap);
        ASSERT_NE(at, std::string::npos);
        // Only the open items 1 and 4 reset to grey on black and write their two blanks right
        // after the cap.
        EXPECT_EQ(Port().Sent.compare(at + cap.size(), 12, "\x1b[0;37;40m  ") == 0,
                  k == 1 || k == 4);
    }
}

// Ten backspaces erase the nine-character "Old Alias" from the field. Typed text is capitalised
// word by word, so "mary-ann" is saved as "Mary-Ann". A refused name shows "Taken!", and the
// trailing space answers the key wait after it. A saved change is logged through string 106 as
// "Anna Caller is now Mary-Ann.".
TEST_F(SetupMenuTest, ChangingTheAlias) {
    struct Case {
        std::string Keys;
        std::string Alias; // afterwards
        bool Saved;
        bool Refused;
    } cases[] = {
        {"\b\b\b\b\b\b\b\b\b\bmary-ann\r", "Mary-Ann", true, false},
        {"\b\b\b\b\b\b\b\b\b\botto other\r ", "Old Alias", false, true},   // another's name
        {"\b\b\b\b\b\b\b\b\b\botto\r ", "Old Alias", false, true},         // another's alias
        {"\b\b\b\b\b\b\b\b\b\banna caller\r", "Anna Caller", true, false}, // one's own name
        {"\r", "Old Alias", false, false},                                 // unchanged
        {"\b\b\b\b\b\b\b\b\b\bbob\x1b", "Old Alias", false, false},        // ESC
        {"\b\b\b\b\b\b\b\b\b\b\r", "Old Alias", false, false},             // empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        // Rebuilding the users and removing the log on each pass starts every case from "Old
        // Alias" with an empty log.
        Users({MakeUser("Otto Other", "Otto"), MakeUser("Anna Caller", "Old Alias")});
        std::remove(PathOf("VADEVOZ.LOG").c_str());
        const std::string before = ReadFile("VADEVOZ.USR");
        Port().Sent.clear();
        Run(c.Keys, [] { ChangeAlias(); });
        EXPECT_EQ(Votes.CurrentUser.Alias, c.Alias);
        if (c.Saved) {
            // Record 1 is Anna's, the second one written by Users.
            EXPECT_EQ(test::ReadUsers(ReadFile("VADEVOZ.USR")).at(1).Alias, c.Alias);
            EXPECT_NE(FileOrNone("VADEVOZ.LOG").find("Anna Caller is now " + c.Alias + "."),
                      std::string::npos);
        } else {
            EXPECT_EQ(ReadFile("VADEVOZ.USR"), before);
            EXPECT_FALSE(Exists("VADEVOZ.LOG"));
        }
        EXPECT_EQ(Port().Sent.find("Taken!") != std::string::npos, c.Refused);
        // The item lines are back over the box.
        EXPECT_EQ(Row(18).substr(18, 21), "Change Alias         ");
    }
}

// Taking back a 28-character alias with Enter and no edits keeps it whole and leaves the user file
// byte-for-byte unchanged, even though the field is shorter.
TEST_F(SetupMenuTest, AnAliasLongerThanTheFieldIsKeptWhenTakenBackUnedited) {
    const std::string longAlias = "Annabelle Maximiliane Caller"; // 28 characters
    Users({MakeUser("Anna Caller", longAlias)});
    const std::string before = ReadFile("VADEVOZ.USR");
    Run("\r", [] { ChangeAlias(); });
    EXPECT_EQ(Votes.CurrentUser.Alias, longAlias);
    EXPECT_EQ(ReadFile("VADEVOZ.USR"), before);
}

// Headers are matched by author name. Otto's comment keeps "Otto" although its text names Anna,
// while both of Anna's whole headers get "Bob", whatever alias each held before.
TEST_F(SetupMenuTest, CommentAliasesFollowOnlyWhenConfigured) {
    using test::MakeComment;
    auto comment = [](std::uint8_t booth, std::string name, std::string alias, std::string text,
                      std::uint8_t flags = 0) {
        return EncodeComment(test::MakeCommentRecord(booth, name, alias, text, 1, flags));
    };
    const std::string other = comment(1, "Otto Other", "Otto", "Anna Caller wrote nonsense");
    // A damaged tail (a header cut short) stays exactly as it was.
    const std::string tail = comment(3, "Anna Caller", "Old Alias", "cut").substr(0, 40);
    const std::string before = comment(1, "Anna Caller", "Old Alias", "First") + other +
                               comment(2, "Anna Caller", "Anna Caller", "Second\rline", 1) + tail;
    // The aliases of the entries, walked as the comment screen walks them.
    auto aliases = [&](const std::string& data) {
        std::vector<std::string> out;
        std::size_t at = 0;
        // Stops before the damaged tail, whose header is too short to decode.
        while (at + kCommentHeaderSize <= data.size() - tail.size()) {
            CommentRecord c;
            DecodeCommentHeader(std::string_view(data).substr(at), c);
            out.push_back(c.AuthorAlias.Str());
            at += kCommentHeaderSize + c.TextLength;
        }
        return out;
    };
    for (bool update : {true, false}) {
        SCOPED_TRACE(update);
        Cfg.UpdateCommentAliases = update;
        WriteFile("VADEVOZ.CMT", before);
        Users({MakeUser("Anna Caller", "Old Alias")});
        Run("\b\b\b\b\b\b\b\b\b\bbob\r", [] { ChangeAlias(); });
        EXPECT_EQ(Votes.CurrentUser.Alias, "Bob");
        const std::string data = ReadFile("VADEVOZ.CMT");
        ASSERT_EQ(data.size(), before.size());
        EXPECT_EQ(aliases(data),
                  update ? (std::vector<std::string>{"Bob", "Otto", "Bob"})
                         : (std::vector<std::string>{"Old Alias", "Otto", "Anna Caller"}));
        // Only the alias fields of the caller's headers change.
        for (std::size_t i = 0; i < data.size(); ++i) {
            // The offsets take each header to be 71 bytes with the alias at offset 32, 31 bytes
            // long. Anna's second header follows a 5-byte text, Otto's 71-byte header and his
            // 26-byte text, which gives 71 + 5 + 71 + 26 + 32 = 205.
            const std::size_t first = 32, second = 71 + 5 + 71 + 26 + 32;
            const bool alias = (i >= first && i < first + 31) || (i >= second && i < second + 31);
            if (!alias) {
                ASSERT_EQ(data[i], before[i]) << "byte " << i;
            }
        }
    }
}

TEST_F(SetupMenuTest, MenuRunsTheLanguageItemAndRedrawsInTheNewLanguage) {
    // Builds a language file whose strings are "T" plus their number, except string 16, which
    // holds item 3's label.
    auto file = [](const std::string& name, const std::string& item3) {
        LanguageImage image;
        image.Name = name;
        image.HotKeys = "YNVNCRSPQDLGEACL";
        for (int n = 1; n <= kLanguageStrings; ++n)
            image.Strings[static_cast<std::size_t>(n)] = "T" + std::to_string(n);
        image.Strings[16] = item3;
        return EncodeLanguage(image);
    };
    // ENGLISH.VDL and DEUTSCH.VDL are the two languages offered; with SingleLanguage false, item 3
    // is open.
    WriteFile("ENGLISH.VDL", file("English", "Change Language"));
    WriteFile("DEUTSCH.VDL", file("Deutsch", "Sprache wechseln"));
    Votes.SingleLanguage = false;
    UserRecord anna = MakeUser("Anna Caller", "");
    anna.Language = "ENGLISH";
    Users({anna});
    // Item 3, Deutsch (the first entry), then ESC leaves the menu.
    Run("3\r\x1b", [] { SetupMenu(); });
    // The chosen language is saved in the caller's record, and row 19 then shows item 3's label
    // from the German file.
    EXPECT_EQ(test::ReadUsers(ReadFile("VADEVOZ.USR")).at(0).Language, "DEUTSCH");
    EXPECT_EQ(Row(19).substr(18, 16), "Sprache wechseln");
    // The main menu items are redrawn exactly once, in the new language.
    EXPECT_EQ(gItemRedraws, 1);
}

} // namespace
} // namespace zv
