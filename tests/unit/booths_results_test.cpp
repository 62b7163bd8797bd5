/*
 * Checks how booth results are worked out and drawn. The table test builds answer records with
 * Record and passes them straight to ComputeResultFigures, PercentText, BarLength and
 * ComputeBoothResults, then compares every per cent, bar and leader flag. The ResultsTest cases
 * write such a record to VADEVOZ.ASR, queue keys, call ShowResults or BrowseResults and read the
 * screen back row by row. Keys must be queued before each call, because the results screen ends on
 * the comments question, which ESC declines.
 */
#include "booths/booth_list.h"
#include "booths/results.h"
#include "booths_fixture.h"
#include "door/text_routines.h"
#include "platform/cp437.h"

#include <string>
#include <vector>

namespace zv {
namespace {

// Fills slots from 1 upward and leaves slot 0 unused, so answer k of the list lands in Answer[k]
// and Tally[k], which is how the code under test indexes them. Each tally is narrowed to one byte,
// so a value above 255 would wrap.
AnswerRecord Record(const std::vector<std::pair<std::string, int>>& answers) {
    AnswerRecord a;
    a.AnswerCount = static_cast<std::uint8_t>(answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        a.Answer[i + 1] = answers[i].first;
        a.Tally[i + 1] = static_cast<std::uint8_t>(answers[i].second);
    }
    return a;
}

// Bars scale to the top tally, not to the vote sum. In 3-1-0 the full bar is 49 minus the width
// 10, which is 39 cells: tally 3 gets all 39 and tally 1 gets 39/3 = 13. Per cents round halves up
// (1 of 8 is 12.5, shown as 13; 7 of 8 is 87.5, shown as 88). Bars round halves to the even
// neighbour (45/2 = 22.5 gives 22; 38/4 = 9.5 gives 10).
TEST(ResultFigures, PerCentsAndBars) {
    struct Case {
        const char* What;
        std::vector<std::pair<std::string, int>> Answers;
        int VoteSum, TopTally, AnswerWidth;
        std::vector<std::string> Percents;
        std::vector<int> Bars;
        // Leaders are the answers whose tally equals TopTally. With no votes at all nobody leads,
        // so a zero top tally marks nobody.
        std::vector<bool> Leaders;
    } cases[] = {
        {"no votes", {{"Yes", 0}, {"No", 0}}, 0, 0, 4, {"  0", "  0"}, {0, 0}, {false, false}},
        {"3-1-0 of 4",
         {{"Ten chars!", 3}, {"B", 1}, {"C", 0}},
         4,
         3,
         10,
         {" 75", " 25", "  0"},
         {39, 13, 0},
         {true, false, false}},
        {"two leaders",
         {{"Yes", 1}, {"No", 1}, {"Maybe", 0}},
         2,
         1,
         5,
         {" 50", " 50", "  0"},
         {44, 44, 0},
         {true, true, false}},
        {"1 of 8 is 12.5, shown as 13",
         {{"Aa", 1}, {"Bb", 7}},
         8,
         7,
         4,
         {" 13", " 88"},
         {6, 45},
         {false, true}},
        {"one answer holds every vote",
         {{"Longest one", 5}, {"B", 0}},
         5,
         5,
         12,
         {"100", "  0"},
         {37, 0},
         {true, false}},
        {"a half goes to the even neighbour: 22.5 -> 22",
         {{"A", 1}, {"B", 2}},
         3,
         2,
         4,
         {" 33", " 67"},
         {22, 45},
         {false, true}},
        {"a half goes to the even neighbour: 7.5 -> 8",
         {{"A", 1}, {"B", 4}, {"Thirty-nine", 1}},
         6,
         4,
         11,
         {" 17", " 67", " 17"},
         {10, 38, 10},
         {false, true, false}},
        {"1 of 3 leaders", {{"A", 1}, {"B", 3}}, 4, 3, 4, {" 25", " 75"}, {15, 45}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const AnswerRecord a = Record(c.Answers);
        const ResultFigures f = ComputeResultFigures(a);
        EXPECT_EQ(f.VoteSum, c.VoteSum);
        EXPECT_EQ(f.TopTally, c.TopTally);
        EXPECT_EQ(f.AnswerWidth, c.AnswerWidth);
        for (std::size_t k = 0; k < c.Answers.size(); ++k) {
            // PercentText and BarLength are checked on their own first, and the same numbers must
            // then come out of ComputeBoothResults below. The streamed k + 1 names the failing
            // answer.
            EXPECT_EQ(PercentText(a.Tally[k + 1], f.VoteSum), c.Percents[k]) << k + 1;
            EXPECT_EQ(BarLength(a.Tally[k + 1], f), c.Bars[k]) << k + 1;
        }
        // The rows the results screen draws and the exports write.
        const BoothResults rows = ComputeBoothResults(a);
        EXPECT_EQ(rows.Figures.AnswerWidth, c.AnswerWidth);
        ASSERT_EQ(rows.Answers.size(), c.Answers.size());
        for (std::size_t k = 0; k < c.Answers.size(); ++k) {
            const AnswerResult& r = rows.Answers[k];
            EXPECT_EQ(r.Tally, c.Answers[k].second) << k + 1;
            EXPECT_EQ(r.PercentText, c.Percents[k]) << k + 1;
            // The numeric per cent must agree with its padded text. std::stoi skips leading
            // spaces, so "  0" reads as 0.
            EXPECT_EQ(r.Percent, std::stoi(c.Percents[k])) << k + 1;
            EXPECT_EQ(r.Bar, c.Bars[k]) << k + 1;
            // FullBar is the same on every row: the cells left for the bar once the answer column
            // has taken its width.
            EXPECT_EQ(r.FullBar, 49 - c.AnswerWidth) << k + 1;
            EXPECT_EQ(r.Leader, c.Leaders[k]) << k + 1;
        }
    }
}

class ResultsTest : public test::BoothsTest {
  protected:
    // Overwrites the answer file after MakeDatabase, so the booth carries exactly the given
    // answers and tallies. VotesPerCaller decides whether the caller's own answer gets marked.
    void Booth(const std::vector<std::pair<std::string, int>>& answers, int votesPerCaller = 1) {
        MakeDatabase(1, 1);
        Votes.BoothTable[1].VotesPerCaller = static_cast<std::uint8_t>(votesPerCaller);
        WriteFile("VADEVOZ.ASR", EncodeAnswers(Record(answers)));
    }
    // Answer row k of the panel, columns 18 to 78.
    static std::string PanelRow(int k) { return Row(k + 3).substr(17, 61); }
};

TEST_F(ResultsTest, RowsShowTalliesPerCentsAndBars) {
    Booth({{"Ten chars!", 3}, {"B", 1}, {"C", 0}});
    Keys("\x1b");
    EXPECT_TRUE(ShowResults(1));
    // Row layout: border, mark column, two-digit tally, answer padded to width 10, the
    // three-character per cent and its sign, then the bar. Those 20 cells plus 39 bar cells, one
    // spare space and the border fill all 61 columns; a shorter bar is padded with spaces.
    EXPECT_EQ(PanelRow(1), std::string("│  3 Ten chars! 75% "_cp) + std::string(39, "═"_cp[0]) +
                               " " + std::string("│"_cp));
    EXPECT_EQ(PanelRow(2), std::string("│  1 B          25% "_cp) + std::string(13, "─"_cp[0]) +
                               std::string(27, ' ') + std::string("│"_cp));
    EXPECT_EQ(PanelRow(3),
              std::string("│  0 C           0% "_cp) + std::string(40, ' ') + std::string("│"_cp));
    // Placeholder rows up to 18.
    for (int k = 4; k <= 18; ++k)
        EXPECT_EQ(PanelRow(k), std::string("│  0 ...         0%"_cp) + std::string(41, ' ') +
                                   std::string("│"_cp))
            << k;
    // Leaders' bars are bright, the others plain magenta.
    EXPECT_EQ(Fg(38, 4), 13);
    // Rows 4 and 5 are answers 1 and 2. Column 38 is the first bar cell: panel column 18 plus the
    // 20 cells before the bar.
    EXPECT_EQ(Fg(38, 5), 5);
    // Row 22 is the panel's bottom edge: 36 line cells, then the creator's label box, which closes
    // at the corner.
    EXPECT_EQ(Row(22).substr(17, 61), std::string("└"_cp) + std::string(36, "─"_cp[0]) +
                                          std::string("┤ Created By Creator ├─┘"_cp));
}

// With zero votes every per cent is 0 and the bar area stays blank. The 46 spaces are the 45 bar
// cells for width 4 plus the spare one.
TEST_F(ResultsTest, NoVotesShowsNoBars) {
    Booth({{"Yes", 0}, {"No", 0}});
    Keys("\x1b");
    ShowResults(1);
    EXPECT_EQ(PanelRow(1),
              std::string("│  0 Yes   0% "_cp) + std::string(46, ' ') + std::string("│"_cp));
}

TEST_F(ResultsTest, CallersOwnAnswerMarkedOnlyInOneVoteBooths) {
    Booth({{"Yes", 2}, {"No", 1}});
    Votes.CurrentUser.Voted[1] = 2;
    Keys("\x1b");
    ShowResults(1);
    // Voted[1] holds answer 2, so the '>' sits in the mark column of row 2 while answer 1 keeps a
    // space.
    EXPECT_EQ(PanelRow(2).substr(0, 9), std::string("│> 1 No  "_cp));
    EXPECT_EQ(PanelRow(1).substr(0, 9), std::string("│  2 Yes "_cp));
    // Row 5 is panel row 2, and index 77 is the panel's last column, where the border must still
    // stand.
    EXPECT_EQ(Row(5)[77], "│"_cp[0]) << "the marked row keeps its width";

    // With three votes per caller, the same stored value marks nothing.
    Booth({{"Yes", 2}, {"No", 1}}, 3);
    Votes.CurrentUser.Voted[1] = 2;
    Keys("\x1b");
    ShowResults(1);
    EXPECT_EQ(PanelRow(2).substr(0, 9), std::string("│  1 No  "_cp));
}

TEST_F(ResultsTest, AnonymousCreatorShownOnlyToSysops) {
    Booth({{"Yes", 1}});
    SetFlagBit(Votes.BoothTable[1].Options, kAnonymousCreator);
    Keys("\x1b");
    ShowResults(1);
    // Hidden from a plain caller, the bottom edge is one unbroken line of 59 cells between the
    // corners.
    EXPECT_EQ(Row(22).substr(17, 61),
              std::string("└"_cp) + std::string(59, "─"_cp[0]) + std::string("┘"_cp));
    Caller.SecurityLevel = Cfg.SysopLevel;
    Keys("\x1b");
    ShowResults(1);
    EXPECT_NE(Row(22).find("Created By Creator"), std::string::npos);
}

TEST_F(ResultsTest, SideBoxAndQuestionLine) {
    Booth({{"Yes", 1}});
    Votes.BoothTable[1].Question1 = "What is the best colour for a text screen, my";
    Votes.BoothTable[1].Question2 = "friend X?";
    Keys("\x1b");
    ShowResults(1);
    const std::string top = Row(3);
    // Indexes 1 to 15 are the side box; the results panel begins at index 17 with the opening of
    // the question.
    EXPECT_EQ(top.substr(1, 20), std::string("┌─────────────┐ ┌─┤ "_cp));
    // Cut to 53 characters, the trailing space dropped.
    EXPECT_EQ(top.substr(21, 56),
              "What is the best colour for a text screen, my friend" + std::string(" ├──"_cp));
    EXPECT_EQ(top[77], "┐"_cp[0]);
    EXPECT_EQ(Row(8).substr(1, 15), std::string("│ Booth #01:  │"_cp));
    EXPECT_EQ(Row(9).substr(1, 15), std::string("│   Booth 1   │"_cp));
    // The creation date is expected exactly as FormatDayNumber renders day 2461000, the same day
    // the voting header test expects.
    EXPECT_EQ(Row(15).substr(1, 15),
              "│  "_cp.data() == nullptr
                  ? ""
                  : std::string("│  "_cp) + FormatDayNumber(2461000) + std::string("  │"_cp));
    // Row 18 holds the comments question, whose wording contains "Read The".
    EXPECT_NE(Row(18).find("Read The"), std::string::npos);
    // The comments question's key box, answered No by ESC.
    EXPECT_EQ(Row(21).substr(6, 5), "[No ]");
}

// ShowResults reads the answer file again on each call. The second call, made after the file says
// 2, must show 2 rather than figures kept from the first call.
TEST_F(ResultsTest, FiguresIncludeAVoteJustRecorded) {
    Booth({{"Yes", 1}});
    Keys("\x1b");
    ShowResults(1);
    WriteFile("VADEVOZ.ASR", EncodeAnswers(Record({{"Yes", 2}})));
    Keys("\x1b");
    ShowResults(1);
    EXPECT_EQ(PanelRow(1).substr(0, 5), std::string("│  2 "_cp));
}

TEST_F(ResultsTest, BrowseReopensTheListAtTheLastEntry) {
    MakeDatabase(40);
    Caller.SecurityLevel = Cfg.SysopLevel;
    // Entry 30, decline comments; the list reopens on 30: Enter shows it again; then ESC.
    Keys("30\r\x1b\001\r\x1b\001");
    Keys("\x1b");
    BrowseResults();
    // Every queued key was used; none was left over.
    EXPECT_TRUE(Port().Incoming.empty());
    // Entry 30 of 40 is on show with the list top at 25.
    EXPECT_EQ(BoothList.ListTop, 25);
    // The saved results position is back at 0 once browsing ends.
    EXPECT_EQ(BoothList.ResultsListPosition, 0);
    const std::string sent = Port().Sent;
    int shown = 0;
    // The results panel's heading is the question "Booth 30?", so two hits mean the results were
    // drawn twice.
    for (std::size_t at = sent.find("Booth 30?"); at != std::string::npos;
         at = sent.find("Booth 30?", at + 1))
        ++shown;
    EXPECT_EQ(shown, 2);
    // Leaving clears the whole work area, rows 3 to 22.
    for (int r = 3; r <= 22; ++r)
        EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
}

} // namespace
} // namespace zv
