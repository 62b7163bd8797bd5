/*
 * Draws a booth's results screen and runs the loop that browses results booth by booth.
 * ShowResults loads the booth's answers into Votes.CurrentAnswers, derives every figure through
 * ComputeBoothResults and keeps them in the file-scope ResultsScreen R. It then draws 18 rows,
 * each a side-box piece followed by DrawResultRow, which consumes R.Row to pick the next answer.
 * The screen ends with an offer to read the booth's comments, handed to ShowComments.
 * BrowseResults repeats list selection and result display until the list returns 0.
 */
#include "booths/results.h"

#include "booths/booth_list.h"
#include "booths/comments.h"
#include "config/settings.h"
#include "door/language.h"
#include "door/output.h"
#include "door/text_routines.h"
#include "platform/cp437.h"
#include "votedb/prompts.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <string>

namespace zv {

namespace {

// The state of the running ShowResults, read by DrawResultRow.
struct ResultsScreen {
    std::uint8_t Booth = 0;
    BoothResults Results;
    int Row = 0; // the answer row drawn last
};
ResultsScreen R;

// Pads on the left only; a text already as wide as the width, or wider, is returned uncut.
std::string RightAligned(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text;
    return std::string(width - text.size(), ' ') + text;
}

// The box text cut or padded to the 13 columns inside the side box.
std::string BoxCell(const std::string& text) {
    return PadRight(text, 13).substr(0, 13);
}

void SideRow(const std::string& inside) {
    ShimmerPrint("│"_cp);
    ColourPrint(inside);
    ShimmerPrint("│"_cp);
}

// Unlike SideRow, the text is printed as plain text in the input colour, not through ColourPrint.
void SideRowInColour(const std::string& inside) {
    ShimmerPrint("│"_cp);
    SetForeground(Cfg.ColourInput);
    PutString(inside);
    ShimmerPrint("│"_cp);
}

constexpr std::string_view kBoxTop = "┌─────────────┐"_cp;
constexpr std::string_view kBoxBottom = "└─────────────┘"_cp;

} // namespace

ResultFigures ComputeResultFigures(const AnswerRecord& answers) {
    ResultFigures f;
    const int count = std::min<int>(answers.AnswerCount, kMaxAnswers);
    std::size_t width = 0;
    for (int k = 1; k <= count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // Tallies are summed into a 16-bit total, and the widest answer text sets the answer
        // column.
        f.VoteSum = static_cast<std::uint16_t>(f.VoteSum + answers.Tally[i]);
        f.TopTally = std::max(f.TopTally, answers.Tally[i]);
        width = std::max(width, answers.Answer[i].size());
    }
    // When one answer holds every vote the column grows by one, and it is never narrower than 4:
    // answers "Yes" 3 and "No" 0 give width 3 + 1 = 4, while "Maybe" 2 and "No" 1 give 5.
    if (f.TopTally == f.VoteSum && f.VoteSum > 0) ++width;
    f.AnswerWidth = static_cast<std::uint8_t>(std::max<std::size_t>(width, 4));
    return f;
}

int PercentOf(std::uint8_t tally, std::uint16_t voteSum) {
    if (voteSum == 0) return 0;
    // tally / voteSum * 100 with halves rounded up, in whole numbers so that 12.5 is exact.
    return static_cast<int>((tally * 200UL + voteSum) / (2UL * voteSum));
}

std::string PercentText(std::uint8_t tally, std::uint16_t voteSum) {
    if (voteSum == 0) return "  0";
    // Three columns are enough for 100.
    return RightAligned(std::to_string(PercentOf(tally, voteSum)), 3);
}

int BarLength(std::uint8_t tally, const ResultFigures& figures) {
    if (figures.VoteSum == 0 || figures.TopTally == 0) return 0;
    // The leader's bar length: the 49 columns that the answer column and its bar share between
    // them.
    const int full = 49 - figures.AnswerWidth;
    if (tally >= figures.TopTally) return full;
    // tally / TopTally * full, an exact half going to the even neighbour.
    const int num = tally * full;
    const int den = figures.TopTally;
    int q = num / den;
    const int twiceRest = 2 * (num % den);
    // With full 44 and top 3, a tally of 1 gives 44/3: q 14, remainder 2, 4 > 3, so 15; with full
    // 42 and top 4, a tally of 1 gives exactly 10.5, and q 10 is even, so it stays 10.
    if (twiceRest > den || (twiceRest == den && q % 2 == 1)) ++q;
    return q;
}

BoothResults ComputeBoothResults(const AnswerRecord& answers) {
    BoothResults out;
    out.Figures = ComputeResultFigures(answers);
    const int count = std::min<int>(answers.AnswerCount, kMaxAnswers);
    for (int k = 1; k <= count; ++k) {
        AnswerResult r;
        r.Tally = answers.Tally[static_cast<std::size_t>(k)];
        r.Percent = PercentOf(r.Tally, out.Figures.VoteSum);
        r.PercentText = PercentText(r.Tally, out.Figures.VoteSum);
        r.Bar = BarLength(r.Tally, out.Figures);
        r.FullBar = 49 - out.Figures.AnswerWidth;
        // Every answer tied at the top tally leads; with no votes, none does.
        r.Leader = out.Figures.VoteSum > 0 && r.Tally == out.Figures.TopTally;
        out.Answers.push_back(r);
    }
    return out;
}

void DrawResultRow() {
    ShimmerPrint(" │"_cp);
    // Rows are taken 1, 2, ... as the drawing loop calls this; R.Row must start at 0 for the first
    // row to show answer 1.
    const int k = ++R.Row;
    const AnswerRecord& a = Votes.CurrentAnswers;
    const int width = R.Results.Figures.AnswerWidth;
    if (k <= static_cast<int>(R.Results.Answers.size())) {
        const auto i = static_cast<std::size_t>(k);
        const AnswerResult& figures = R.Results.Answers[i - 1];
        const BoothRecord& b = Votes.BoothTable[R.Booth];
        // The caller's own choice is marked only on booths with fewer than two votes per caller,
        // where Voted holds the one answer number.
        const bool mine = b.VotesPerCaller < 2 && Votes.CurrentUser.Voted[R.Booth] == k;
        std::string tally = std::to_string(a.Tally[i]);
        // Column 19 follows the 15-column side box at column 2 and " │"; the count then tracks the
        // cursor so the row can be padded to the right frame at column 78.
        int column = 19;
        if (mine) {
            PutString("\x1b[0;1m>");
            // The ">" takes one of the tally's three columns, so both cases use four columns with
            // the blank.
            tally = RightAligned(tally, 2);
            ++column;
        } else {
            tally = RightAligned(tally, 3);
        }
        column += static_cast<int>(tally.size()) + 1;
        PutString("\x1b[1;33m" + tally + "\x1b[36m " + PadRight(a.Answer[i].View(), width));
        column += std::max(width, static_cast<int>(a.Answer[i].size()));
        PutString("\x1b[31m" + figures.PercentText + "% ");
        column += 5;
        if (R.Results.Figures.VoteSum == 0) {
            // With no votes, 50 − width blanks stand in for the bar and end the row exactly at
            // column 78, so no padding follows.
            PutString(std::string(static_cast<std::size_t>(std::max(50 - width, 0)), ' '));
            column += std::max(50 - width, 0);
        } else {
            const int length = figures.Bar;
            const bool leader = figures.Leader;
            // The leader's bar keeps the bold set by the tally's "1;33" colour and uses a double
            // line; other bars reset to plain magenta and a single line, each the first byte of
            // its _cp string.
            std::string bar = leader ? "\x1b[35m" : "\x1b[0;35m";
            const char piece = leader ? "═"_cp[0] : "─"_cp[0];
            bar += std::string(static_cast<std::size_t>(length), piece);
            PutString(bar);
            column += length;
        }
        // For width 5: 19 + 4 + 5 + 5 = 33, and a full bar of 44 reaches 77, so one blank pads to
        // the frame.
        if (column < 78) PutString(std::string(static_cast<std::size_t>(78 - column), ' '));
    } else {
        // Rows past the answer count show a placeholder of 59 columns, which also ends at column
        // 78.
        PutString("  \x1b[0;33m0 \x1b[36m..." +
                  std::string(static_cast<std::size_t>(width - 1), ' ') + "\x1b[31m0%" +
                  std::string(static_cast<std::size_t>(std::max(51 - width, 0)), ' '));
    }
    ShimmerPrint("│"_cp);
    PutString("\r\n ");
}

bool ShowResults(std::uint8_t booth) {
    R = ResultsScreen{};
    R.Booth = booth;
    LoadAnswers(booth);
    ClearWorkArea();
    R.Results = ComputeBoothResults(Votes.CurrentAnswers);
    const BoothRecord& b = Votes.BoothTable[booth];

    MoveCursor(2, 3);
    ShimmerPrint("┌─────────────┐ ┌─┤ "_cp);
    // Joining with a space leaves a trailing blank when there is no second line; it is removed
    // after the cut to 53 characters.
    std::string question = b.Question1.Str() + " " + b.Question2.Str();
    if (question.size() > 53) question.resize(53);
    if (!question.empty() && question.back() == ' ') question.pop_back();
    ColourPrint(question);
    // The frame runs to column 78 whatever the question's length: 20 columns of box and opening,
    // the question, " ├", 56 − used fill and "┐".
    const std::size_t used = question.size() + 2;
    ShimmerPrint(std::string(" ├"_cp) + FrameLine(56 - static_cast<int>(used)) +
                 std::string("┐"_cp));
    PutString("\r\n ");

    std::string number = LangString(kStrCommentsBoothNumber) + TwoDigits(booth) + ": ";
    std::string title = b.Title.Str();
    std::string created = LangString(kStrCreatedOn);
    // Each of rows 4 to 21 draws a piece of the side box and then one answer row, so 18 answer
    // rows are drawn.
    for (int row = 4; row <= 21; ++row) {
        switch (row) {
        case 4:
            SideRow(BoxCell(" " + LangString(kStrResultsBoxBooth)));
            break;
        case 5:
            SideRow(RightAligned(LangString(kStrResultsBoxResults) + " ", 13).substr(0, 13));
            break;
        case 6:
        case 12:
        case 16:
            ShimmerPrint(kBoxBottom);
            break;
        case 7:
        case 13:
        case 17:
            ShimmerPrint(kBoxTop);
            break;
        case 8:
            SideRow(CentreWrapLine(number, 13));
            break;
        case 9:
        case 10:
        case 11:
            // CentreWrapLine takes its piece off the front of the title, so rows 9 to 11 show
            // successive parts of a long title.
            SideRowInColour(CentreWrapLine(title, 13));
            break;
        case 14:
            SideRow(CentreWrapLine(created, 13));
            break;
        case 15:
            SideRowInColour("  " + FormatDayNumber(b.Created) + "  ");
            break;
        default:
            ShimmerPrint("│"_cp);
            // Empty box rows are skipped by cursor movement so that the comments offer written
            // later at rows 18 to 20 is not blanked.
            PutString("\x1b[13C");
            ShimmerPrint("│"_cp);
            break;
        }
        DrawResultRow();
    }
    ShimmerPrint(kBoxBottom);

    MoveCursor(18, 22);
    // The creator is hidden from callers below sysop level when the booth was made anonymously;
    // only the frame line is drawn then.
    if (TestFlagBit(b.Options, kAnonymousCreator) && !CallerIsSysop()) {
        ShimmerPrint(std::string("└"_cp) + FrameLine(59) + std::string("┘"_cp));
    } else {
        std::string label = LangString(kStrCommentsCreatedBy) + " ";
        std::string creator = b.Creator.Str();
        // "┤ " + label + creator + " ├─┘" within the 60 columns of the tail.
        const std::size_t room = 60 - 6;
        if (label.size() > room) label.resize(room);
        // The label is cut first and the creator name then gets what room is left.
        if (label.size() + creator.size() > room) creator.resize(room - label.size());
        const std::size_t fill = room - label.size() - creator.size();
        ShimmerPrint(std::string("└"_cp) + FrameLine(static_cast<int>(fill)) +
                     std::string("┤ "_cp));
        ColourPrint(label);
        SetForeground(Cfg.ColourInput);
        PutString(creator);
        ShimmerPrint(" ├─┘"_cp);
    }

    std::string offer = LangString(kStrAskReadComments);
    for (int row = 18; row <= 20; ++row) {
        // Stops once the offer text has been used up, but row 18 is always written.
        if (row > 18 && offer.empty()) break;
        MoveCursor(3, row);
        ColourPrint(CentreWrapLine(offer, 13));
    }
    MoveCursor(7, 21);
    PutString(WideBracketPair());
    PutString("\x1b[4D");
    // A non-zero answer skips the comments and returns true; after ShowComments it returns false.
    if (AskYesNo(true) != 0) return true;
    ShowComments(booth);
    return false;
}

void BrowseResults() {
    std::uint8_t booth = 0;
    do {
        booth = SelectBooth(BoothListPurpose::ForResults);
        if (booth != 0) ShowResults(booth);
    } while (booth != 0);
    // Cleared after the loop so that the next results list does not reopen at the last booth
    // chosen.
    BoothList.ResultsListPosition = 0;
    ClearWorkArea();
}

} // namespace zv
