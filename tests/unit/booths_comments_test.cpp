/*
 * Tests the booth comment screen (ShowComments and MayComment) through the input harness. Each
 * case scripts the caller's keys into the fake port, runs ShowComments on a booth and requires
 * ExitCodeOf to give -1. It then checks what was sent, the local screen rows and the bytes of
 * "VADEVOZ.CMT". The fixture supplies the language strings the screen uses, two booths and an
 * empty comment file. Cases loop under SCOPED_TRACE and rewrite the comment file or clear the sent
 * bytes themselves wherever a earlier case would leak into the next.
 */
#include "input_test_support.h"
#include "votedb_files.h"

#include "booths/comments.h"
#include "door/text_routines.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;

// A lone ESC from the caller: the decoder takes the byte after an ESC as part of it, and a
// second ESC makes it a plain one.
const std::string kEsc = "\x1b\x1b";

// Fixture: the caller is below SysopLevel, two booths are loaded, and the comment file is empty.
class CommentsTest : public test::InputDoorTest {
  protected:
    void SetUp() override {
        InputDoorTest::SetUp();
        // Only the string numbers the comment screen reads are set. Number 48 shows the booth
        // title through %B, and number 112 builds the log line: "%U commented on %B." becomes
        // "Anna Caller commented on Pets."
        test::SetLanguageStrings({{1, "Yes"},
                                  {2, "No"},
                                  {18, "Press Any Key"},
                                  {27, "Question"},
                                  {33, "Saving..."},
                                  {34, "Saved!"},
                                  {45, "Type up to five lines."},
                                  {46, "Nothing written."},
                                  {47, "Save your comment?"},
                                  {48, "Comments On %B"},
                                  {49, "Booth #"},
                                  {51, "More Comments"},
                                  {52, "wrote on"},
                                  {53, "No Comments Yet."},
                                  {54, "Add Yours?"},
                                  {112, "%U commented on %B."}});
        Lang.HotKeys = test::kDigitHotKeys;
        Cfg.ColourHighlight = 14;
        Cfg.ColourBarFore = 15;
        Cfg.ColourBarBack = 1;
        Cfg.ColourPrompt = 11;
        // A test whose keys run out ends through the idle timeout instead of hanging.
        Cfg.InactivityTimeout = 30;
        // The caller's level 10 stays below SysopLevel 100 unless a test raises it, as
        // AuthorLineWithAliases does to see real names behind aliases.
        Cfg.SysopLevel = 100;
        Caller.SecurityLevel = 10;
        // Booth 2's second question line pushes its comment area one row lower: row 10 instead of
        // row 9.
        Votes.BoothCount = 2;
        Votes.BoothTable[1] = test::MakeBooth("Pets", 1);
        Votes.BoothTable[2] = test::MakeBooth("Food", 2);
        Votes.BoothTable[2].Question2 = "Second line";
        WriteFile("VADEVOZ.CMT", "");
    }
    std::string CommentFile() const { return ReadFile("VADEVOZ.CMT"); }
    std::string Sent() { return Port().Sent; }
    // Trailing spaces are trimmed so expected rows need not be padded to the screen width.
    static std::string Row(int row) {
        std::string s = Screen().RowText(row);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    // Searches every row from 1 to 24 of the local screen.
    static bool OnScreen(std::string_view text) {
        for (int row = 1; row <= 24; ++row)
            if (Screen().RowText(row).find(text) != std::string::npos) return true;
        return false;
    }
    // A comment written on 1 December 2026.
    static CommentRecord Entry(std::uint8_t booth, std::string_view name, std::string_view alias,
                               std::string_view text, std::uint8_t lines, std::uint8_t flags = 0) {
        // Entries carry a fixed written day. Tests that store a new comment set Written to Today()
        // on their expected record.
        return test::MakeCommentRecord(booth, name, alias, text, lines, flags,
                                       DayNumberOfDate(2026, 12, 1));
    }
    // The day a comment stored during a test is expected to carry.
    static std::int32_t Today() { return DayNumberOfDate(2026, 12, 12); }
};

TEST_F(CommentsTest, EmptyThreadShowsHeaderAndNoCommentsBelowTheLastHeaderRow) {
    struct Case {
        int Booth;
        int CommentTop;
        int Punct; // colour of the labels' " : "
    } cases[] = {{1, 9, 3}, {2, 10, 16 + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Booth);
        Cfg.ColourPunct = static_cast<std::uint8_t>(c.Punct);
        Port().Receive("N");
        ASSERT_EQ(ExitCodeOf([&] { ShowComments(c.Booth); }), -1);
        const std::string title = Votes.BoothTable[static_cast<std::size_t>(c.Booth)].Title.Str();
        EXPECT_NE(Screen().RowText(4).find("Comments On " + title), std::string::npos);
        // The booth number is printed with two digits, so booth 1 shows as "#01".
        EXPECT_EQ(Row(6), "  Booth #0" + std::to_string(c.Booth) + " : " + title);
        // The shorter label is padded to the longer one.
        EXPECT_EQ(Row(7), "  Question  : " + title + "?");
        // Title and question in bright green; a blinking label colour keeps blinking.
        const int blink = c.Punct >= 16 ? 0x80 : 0;
        // Masking with 0x8F keeps the foreground and blink bits and drops the background.
        EXPECT_EQ(Screen().At(15, 6).Attr & 0x8F, 0x0A | blink);
        EXPECT_EQ(Screen().At(15, 7).Attr & 0x8F, 0x0A | blink);
        if (c.CommentTop == 10) {
            EXPECT_EQ(Row(8), std::string(14, ' ') + "Second line");
        }
        // With no entries, the empty-thread text sits one row below CommentTop and the offer one
        // row below that.
        EXPECT_NE(Screen().RowText(c.CommentTop + 1).find("No Comments Yet."), std::string::npos);
        EXPECT_NE(Screen().RowText(c.CommentTop + 2).find("Add Yours?"), std::string::npos);
        EXPECT_TRUE(MayComment());
        // Declining the offer writes nothing.
        EXPECT_EQ(CommentFile(), "");
    }
}

TEST_F(CommentsTest, OwnCommentOnThisBoothReplacesTheOfferWithAKeyBox) {
    struct Case {
        const char* Name;
        std::vector<CommentRecord> Entries;
        bool Offered;
        bool MineShown;
    } cases[] = {
        {"own comment", {Entry(1, "Anna Caller", "Anna", "mine", 1)}, false, true},
        {"own comment deleted", {Entry(1, "Anna Caller", "Anna", "mine", 1, 1)}, true, false},
        {"own comment on another booth", {Entry(2, "Anna Caller", "Anna", "mine", 1)}, true, false},
        {"someone else's", {Entry(1, "Bob Other", "Bob", "his", 1)}, true, false},
        {"own comment behind others",
         {Entry(1, "Bob Other", "Bob", "his", 1), Entry(1, "Anna Caller", "Anna", "mine", 1)},
         false,
         true},
    };
    // Only a non-deleted entry by the caller on this booth counts as commented. Flag 1 (deleted)
    // or booth 2 brings the offer back, and a deleted entry's text is not shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes;
        for (const CommentRecord& e : c.Entries)
            bytes += EncodeComment(e);
        WriteFile("VADEVOZ.CMT", bytes);
        Port().Sent.clear();
        // "N" declines the offer or closes the key box.
        Port().Receive("N");
        ASSERT_EQ(ExitCodeOf([] { ShowComments(1); }), -1);
        EXPECT_EQ(MayComment(), c.Offered);
        // The offer and the key box exclude each other in every case.
        EXPECT_EQ(Sent().find("Add Yours?") != std::string::npos, c.Offered);
        EXPECT_EQ(Sent().find("Press Any Key") != std::string::npos, !c.Offered);
        EXPECT_EQ(Sent().find("mine") != std::string::npos, c.MineShown);
        // Viewing never changes the file.
        EXPECT_EQ(CommentFile(), bytes);
    }
}

TEST_F(CommentsTest, WrittenCommentRows) {
    // Fourteen copies of "word " make 70 characters. With the trailing space dropped, the row
    // holds 69 characters, and "carried" wraps to row 2.
    const std::string w14 = [] {
        std::string s;
        for (int i = 0; i < 14; ++i)
            s += "word ";
        return s;
    }();
    struct Case {
        const char* Name;
        std::string Rows; // keys after accepting the offer, before the save question
        std::string Text;
        // The line count follows the slash rows. A "/x" row counts but its text is dropped (3 for
        // two text rows). "/a" and "/A" count their own row (2). "/s" and "/S" do not (1). ESC
        // keeps the row it ends on. The first letter is capitalised.
        int LineCount;
    } cases[] = {
        {"two-character slash rows are not stored", "hello\r/x\rworld\r\r", "Hello\rworld", 3},
        {"/a ends and counts its row", "one\r/a\r", "One", 2},
        {"/S ends as /s does (the shipped texts say /S)", "one\r/S\r", "One", 1},
        {"/A ends as /a does", "one\r/A\r", "One", 2},
        {"ESC ends and keeps its row", "one\rtwo" + kEsc, "One\rtwo", 2},
        {"the last word wraps to the next row", w14 + "carried\r\r",
         "W" + w14.substr(1, 68) + "\rcarried", 2},
        {"row 5 stops at 73 characters", "a\rb\rc\rd\r" + std::string(80, 'x') + "\r",
         "A\rb\rc\rd\r" + std::string(73, 'x'), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = EncodeComment(Entry(2, "Bob Other", "Bob", "first", 1));
        WriteFile("VADEVOZ.CMT", before);
        // "Y" accepts the offer, the rows follow, and the last "Y" answers the save question.
        Port().Receive("Y" + c.Rows + "Y");
        ASSERT_EQ(ExitCodeOf([] { ShowComments(1); }), -1);
        // Every scripted key must be consumed, so a case cannot pass while stuck at an unexpected
        // prompt.
        ASSERT_TRUE(Port().Incoming.empty());
        // With no alias set, the caller's name is stored as the alias too.
        CommentRecord expected =
            Entry(1, "Anna Caller", "Anna Caller", c.Text, static_cast<std::uint8_t>(c.LineCount));
        expected.Written = Today();
        // The new entry is appended behind booth 2's entry, whose bytes stay as they were.
        EXPECT_EQ(CommentFile(), before + EncodeComment(expected));
    }
    // The log line comes from string 112 after a save.
    EXPECT_NE(Log().find("Anna Caller commented on Pets."), std::string::npos);
}

TEST_F(CommentsTest, CommentCarriesTheAliasAndNothingIsStoredWithoutText) {
    // A stored comment takes its alias from CurrentUser.Alias.
    Votes.CurrentUser.Alias = "Annie";
    struct Case {
        const char* Name;
        std::string Keys;
        bool Stored;
    } cases[] = {
        {"/s on row 1", "Y/s\r", false},
        {"empty row 1", "Y\r", false},
        {"declined at the save question", "Yhi\r\rNN", false},
        {"saved", "Yhi\r\rY", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile("VADEVOZ.CMT", "");
        Port().Sent.clear();
        Port().Receive(c.Keys);
        ASSERT_EQ(ExitCodeOf([] { ShowComments(1); }), -1);
        ASSERT_TRUE(Port().Incoming.empty());
        // "Nothing written." appears exactly in the cases where no text was typed.
        EXPECT_EQ(Sent().find("Nothing written.") != std::string::npos,
                  c.Keys.find("hi") == std::string::npos);
        if (!c.Stored) {
            EXPECT_EQ(CommentFile(), "");
            continue;
        }
        CommentRecord expected = Entry(1, "Anna Caller", "Annie", "Hi", 1);
        expected.Written = Today();
        EXPECT_EQ(CommentFile(), EncodeComment(expected));
    }
}

TEST_F(CommentsTest, AuthorLineWithAliases) {
    WriteFile("VADEVOZ.CMT", EncodeComment(Entry(1, "Bob Other", "Bobby", "text", 1)) +
                                 EncodeComment(Entry(1, "Carl Same", "Carl Same", "more", 1)));
    const std::string date = " wrote on " + FormatDayNumber(DayNumberOfDate(2026, 12, 1)) + ":";
    struct Case {
        bool Aliases;
        int Level;
        std::string Bob;
    } cases[] = {
        {true, 100, "   Bobby (Bob Other)" + date},
        {true, 10, "   Bobby" + date},
        {false, 100, "   Bob Other" + date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bob);
        Cfg.AliasesEnabled = c.Aliases;
        Caller.SecurityLevel = static_cast<std::uint16_t>(c.Level);
        Port().Receive("N");
        ASSERT_EQ(ExitCodeOf([] { ShowComments(1); }), -1);
        // Bob's author line is on row 9 and his text on row 10, both indented three spaces.
        EXPECT_EQ(Screen().RowText(9).substr(0, c.Bob.size()), c.Bob);
        EXPECT_EQ(Screen().RowText(10).substr(0, 8), "   text ");
        // The same name twice is shown once.
        EXPECT_EQ(Row(12), "   Carl Same" + date);
    }
}

TEST_F(CommentsTest, CommentThatWouldPassRow20StartsANewPage) {
    // Five lines end on row 14, one line on row 17 with the cursor on row 18; three more lines
    // from there would reach row 21, so the third comment goes to a new page that starts on
    // the first row below the header, without a separator.
    WriteFile("VADEVOZ.CMT", EncodeComment(Entry(1, "First", "First", "a1\ra2\ra3\ra4\ra5", 5)) +
                                 EncodeComment(Entry(1, "Second", "Second", "b1", 1)) +
                                 EncodeComment(Entry(1, "Third", "Third", "c1\rc2\rc3", 3)));
    // The space passes the More Comments pause, and "N" declines the offer at the end.
    Port().Receive(" N");
    ASSERT_EQ(ExitCodeOf([] { ShowComments(1); }), -1);
    const std::string sent = Sent();
    const std::size_t b1 = sent.find("b1"), more = sent.find("More Comments"),
                      third = sent.find("Third");
    ASSERT_NE(more, std::string::npos);
    EXPECT_LT(b1, more);
    EXPECT_LT(more, third);
    // Only one page break occurs, so the prompt is sent once.
    EXPECT_EQ(sent.find("More Comments", more + 1), std::string::npos);
    // The new page starts at row 9, the first row below booth 1's header, and keeps nothing of the
    // first page.
    EXPECT_EQ(Row(9).substr(0, 9), "   Third ");
    EXPECT_EQ(Row(12), "   c3");
    EXPECT_FALSE(OnScreen("First"));
    EXPECT_FALSE(OnScreen("   b1"));
}

// A torn tail (header cut short, or text running past the end of the file) stops the walk and
// withholds the offer. A record whose text is longer than a comment is skipped while the entry
// after it is still read. Long lines and control bytes are shown cut and filtered.
TEST_F(CommentsTest, DamagedCommentFileIsReadSafelyAndNotAppendedTo) {
    const std::string good = EncodeComment(Entry(1, "Bob Other", "Bob", "good one", 1));
    CommentRecord tooLong = Entry(1, "Long Text", "Long", std::string(400, 'z'), 5);
    const std::string longEntry = EncodeComment(tooLong);
    std::string runsPast = EncodeComment(Entry(1, "Cut Text", "Cut", std::string(50, 'q'), 1));
    // Dropping the last 20 bytes leaves a header whose text runs past the end of the file.
    runsPast.resize(runsPast.size() - 20);
    // The 90-column line is followed by a carriage return and a clear-screen escape sequence,
    // which must not reach the caller.
    CommentRecord wide = Entry(1, "Wide Lines", "Wide", std::string(90, 'w') + "\r\x1b[2J", 1);
    struct Case {
        const char* Name;
        std::string Bytes;
        bool Offered;
    } cases[] = {
        {"header cut short", good + good.substr(0, 30), false},
        {"text runs past the end", good + runsPast, false},
        {"text longer than a comment is skipped", longEntry + good, true},
        {"long lines and control bytes", EncodeComment(wide), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile("VADEVOZ.CMT", c.Bytes);
        Port().Sent.clear();
        // Y would write a comment if one were offered; N closes the key box.
        Port().Receive(c.Offered ? "N" : "Y");
        ASSERT_EQ(ExitCodeOf([] { ShowComments(1); }), -1);
        EXPECT_EQ(Sent().find("Add Yours?") != std::string::npos, c.Offered);
        EXPECT_EQ(CommentFile(), c.Bytes);
        // Text from the skipped and cut entries is never sent.
        EXPECT_EQ(Sent().find("zzz"), std::string::npos);
        EXPECT_EQ(Sent().find("qqq"), std::string::npos);
        const std::size_t text = Sent().find("www");
        if (text != std::string::npos) {
            // The escape sequence from the wide entry's text is not passed through after its text.
            EXPECT_EQ(Sent().find("\x1b[2J", text), std::string::npos);
        }
    }
    // The wide line is cut at 73 columns.
    EXPECT_EQ(Screen().RowText(10).substr(0, 77), "   " + std::string(73, 'w') + " ");
}

} // namespace
} // namespace zv
