/*
 * Shows one booth's comment thread under a header with its title and question, pages through it,
 * and lets the caller add a comment. ShowComments fills the file-scope CommentState and reads the
 * whole thread at once. It draws each entry through DisplayLines and ShowOneComment, then may call
 * WriteComment, which does nothing unless Comments.Booth is set; ShowComments sets it on entry and
 * clears it on return. MayComment reports the flag that ShowComments derives from the thread and
 * that WriteComment clears after a stored comment. CommentTop, the first row of the comment area,
 * moves down one row when the question has a second line.
 */
#include "booths/comments.h"

#include "booths/booth_list.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/run_error.h"
#include "door/text_routines.h"
#include "platform/files.h"
#include "platform/state.h"
#include "votedb/prompts.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

namespace {

// Both limits are shared by the display and by the input dialogue, so a stored comment always fits
// the shown frame of five rows of 73 columns.
constexpr int kCommentRows = 5;
constexpr int kCommentWidth = 73;

// Holds the state of the running ShowComments; it is rebuilt from scratch on every call, so
// nothing carries over from one booth to the next.
struct CommentState {
    int Booth = 0;
    // Row 9, or row 10 when the question takes two lines; rows from here to 22 hold the comments.
    int CommentTop = 9;
    bool MayComment = true;
    // The walk stopped on an entry that the file does not hold whole: anything appended
    // behind it would be read as part of it, so no comment is offered.
    bool DamagedTail = false;
};

CommentState Comments;

void ResetCommentState() {
    Comments = CommentState{};
}
// Registering at static initialisation puts the reset into the platform's list without any
// explicit call from start-up code.
const bool kRegistered = platform::RegisterStateReset(&ResetCommentState);

// Control bytes from a damaged file would move the caller's cursor or worse: shown as blanks.
std::string Printable(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = ' ';
    }
    return out;
}

// The text's lines as they are shown: at most five, each at most 73 characters.
std::vector<std::string> DisplayLines(std::string_view text) {
    // A text split at each '\r': "ab\rcd" gives {"ab", "cd"}, a text with no '\r' gives one line,
    // and an empty text gives one empty line; a sixth line onward is dropped.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (static_cast<int>(lines.size()) < kCommentRows) {
        std::size_t cr = text.find('\r', start);
        std::string_view line = text.substr(start, cr == std::string_view::npos ? cr : cr - start);
        lines.push_back(Printable(line.substr(0, kCommentWidth)));
        if (cr == std::string_view::npos) break;
        start = cr + 1;
    }
    return lines;
}

// One comment: the author line and the text, each line indented by three columns.
void ShowOneComment(const CommentRecord& c, const std::vector<std::string>& lines) {
    SetColour(Cfg.ColourHighlight, 0);
    std::string author;
    // The alias is shown only when it differs from the real name, and a sysop also sees the real
    // name in brackets.
    if (Cfg.AliasesEnabled && !(c.AuthorAlias == c.AuthorName)) {
        author = "   " + Printable(c.AuthorAlias.View()) + " ";
        if (CallerIsSysop()) author += "(" + Printable(c.AuthorName.View()) + ") ";
    } else {
        author = "   " + Printable(c.AuthorName.View()) + " ";
    }
    PutString(author);
    PutString(LangString(kStrWroteOn) + " " + FormatDayNumber(c.Written) + ":");
    // White, keeping the bright and blink bits of the author's colour.
    SetForeground((Out.CurrentFg & 0x18) | 7);
    PutString("\r\n   ");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) PutString("\r\n   ");
        PutString(lines[i]);
    }
    PutLine("");
}

} // namespace

bool MayComment() {
    return Comments.MayComment;
}

void ClearCommentArea() {
    SetColour(7, 0);
    // Row 22 is the last row cleared, so the prompt bar row below it survives a page change.
    for (int row = Comments.CommentTop; row <= 22; ++row) {
        MoveCursor(1, row);
        ClearToEndOfLine();
    }
    MoveCursor(1, Comments.CommentTop);
}

void ShowComments(int booth) {
    // Booths are 1-based; 0 or anything past BoothCount returns before any state or screen is
    // touched.
    if (booth < 1 || booth > Votes.BoothCount) return;
    const BoothRecord& b = Votes.BoothTable[static_cast<std::size_t>(booth)];
    Comments = CommentState{};
    Comments.Booth = booth;
    Comments.CommentTop = b.Question2.empty() ? 9 : 10;
    SetBoothParam(b.Title.View());

    ClearWorkArea();
    MoveCursor(1, 3);
    DrawSeparatorLine();
    PutString("   ");
    SetColour(Cfg.ColourHighlight, Cfg.ColourBarBack);
    std::string heading = LangString(kStrCommentsOnBooth);
    PutString(CentreWrapLine(heading, kCommentWidth));
    SetColour(7, 0);
    PutLine("");
    DrawSeparatorLine();

    // AlignLabels pads both labels to a common width; a second question line is then indented by
    // width + 5 (two leading blanks plus " : ") so that it sits under the first one's text.
    std::string label1 = LangString(kStrCommentsBoothNumber) + TwoDigits(booth);
    std::string label2 = LangString(kStrQuestionLabel);
    const int width = AlignLabels(label1, label2, 16);
    // Bright green over whatever blink the label left, as "\e[1;32m" would set it.
    PutString("  ");
    ColourPrint(label1 + " : ");
    SetForeground((Out.CurrentFg & 0x10) | 10);
    PutLine(b.Title.View());
    PutString("  ");
    ColourPrint(label2 + " : ");
    SetForeground((Out.CurrentFg & 0x10) | 10);
    PutLine(b.Question1.View());
    if (!b.Question2.empty()) {
        PutString(std::string(static_cast<std::size_t>(width) + 5, ' '));
        PutLine(b.Question2.View());
    }
    // One row above the comment area, so the first entry's separator lands on CommentTop.
    int row = Comments.CommentTop - 1;

    // Read whole under the database's read lock; nothing stays open while keys are awaited.
    const CommentThread thread = ReadComments(static_cast<std::uint8_t>(booth));
    Comments.MayComment = !thread.CallerCommented;
    Comments.DamagedTail = thread.DamagedTail;
    bool shownAny = false;
    for (const CommentRecord& c : thread.Entries) {
        const std::vector<std::string> lines = DisplayLines(c.Text);
        // The header's line count decides the page break; a damaged one never lets the text
        // run past the work area.
        const int count =
            std::min<int>(std::max<int>(c.LineCount, static_cast<int>(lines.size())), kCommentRows);
        // With CommentTop 9 the walk starts at row 8; a 3-line comment gives 8+3 ≤ 20, a separator
        // at row 9 and row 13 after it; a following 5-line one ends at row 20, and a 1-line one
        // after that (20+1 > 20) forces a new page.
        if (row + count <= 20) {
            DrawSeparatorLine();
            ++row;
        } else {
            DrawCentredTitleBar(LangString(kStrMoreCommentsKey) + " " + BracketPair());
            WaitKey();
            ClearCommentArea();
            // After a page change no separator is drawn: the comment starts right at CommentTop.
            row = Comments.CommentTop;
        }
        ShowOneComment(c, lines);
        row += 1 + static_cast<int>(lines.size());
        shownAny = true;
    }

    if (!shownAny) {
        DrawSeparatorLine();
        ShowCentred(Comments.CommentTop + 1, LangString(kStrNoComments));
        PutString("\r\n");
    }

    if (Comments.MayComment && !Comments.DamagedTail) {
        DrawCentredTitleBar(LangString(kStrAskAddComment) + " " + WideBracketPair());
        // Moves the cursor two columns back so that the answer is typed inside the bracket pair
        // just printed.
        PutString("\x1b[2D");
        if (AskYesNo(false) == 0) WriteComment();
    } else {
        DrawCentredTitleBar(LangString(kStrPressAnyKey) + " " + BracketPair());
        WaitKey();
    }

    // Cleared so that WriteComment called from anywhere else returns at once.
    Comments.Booth = 0;
}

void WriteComment() {
    if (Comments.Booth == 0) return;
    ClearCommentArea();
    const int top = Comments.CommentTop;

    CommentRecord c;
    c.BoothNo = static_cast<std::uint8_t>(Comments.Booth);
    c.AuthorName = Caller.UserName;
    const UserRecord& user = Votes.CurrentUser;
    // A user record without an alias falls back to the drop-file name as the alias.
    c.AuthorAlias = user.Alias.empty() ? std::string_view(Caller.UserName) : user.Alias.View();
    c.Written = TodayDayNumber();

    MoveCursor(4, top + 1);
    ColourPrint(LangString(kStrCommentInstructions) + "\r\n\r\n");
    SetColour(Cfg.ColourBarFore, Cfg.ColourBarBack);
    // Draws the five input bars in bar colour from column 4 (column 1 plus three), under the
    // instructions and one blank line.
    for (int i = 0; i < kCommentRows; ++i) {
        CursorRight(3);
        PutLine(std::string(kCommentWidth, ' '));
    }

    std::string text;
    std::string carry;
    for (int i = 1; i <= kCommentRows; ++i) {
        // Starts with the word that wrapped off the line before, which EditField handed back as
        // its exit text.
        std::string line = carry;
        std::string exitText = EditField(line, {.MaxLength = kCommentWidth,
                                                .Column = 4,
                                                .Row = top + i + 2,
                                                .Wrap = i < kCommentRows,
                                                .ShowBlanks = false,
                                                .CapitaliseFirst = i == 1});
        // A line of just "/" plus a letter is a command: "/s" ends the comment before this line,
        // "/a" ends it with this line counted; neither is stored as text.
        const bool command = line.size() == 2 && line[0] == '/';
        const char letter = command ? static_cast<char>(line[1] | 0x20) : 0;
        if (!line.empty() && !command) text += line + '\r';
        if (line.empty() || letter == 's') {
            c.LineCount = static_cast<std::uint8_t>(i - 1);
            break;
        }
        // ESC, "/a" or the fifth line closes the comment with the current line counted.
        if (exitText == "\x1b" || letter == 'a' || i == kCommentRows) {
            c.LineCount = static_cast<std::uint8_t>(i);
            break;
        }
        carry = exitText;
    }
    // Drops the '\r' after the last line so that stored lines are only separated, never
    // terminated.
    if (!text.empty()) text.pop_back();
    c.Text = text;
    c.TextLength = static_cast<std::uint16_t>(text.size());

    if (text.empty()) {
        MoveCursor(4, top + 9);
        ColourPrint(LangString(kStrNothingWritten) + "\r\n\r\n");
        return;
    }
    MoveCursor(4, top + 9);
    ColourPrint(LangString(kStrAskSaveComment) + " " + WideBracketPair());
    // Moves the cursor four columns back into the wide bracket pair.
    PutString("\x1b[4D");
    if (AskYesNo(true) != 0) return;

    MoveCursor(4, top + 11);
    ColourPrint(LangString(kStrSaving));
    const ChangeOutcome stored = AppendComment(static_cast<std::uint8_t>(Comments.Booth), c);
    if (!stored.Done()) {
        ShowRefused(stored.Result);
        return;
    }
    // The caller gets no second offer until a later ShowComments reads the thread again.
    Comments.MayComment = false;
    SetBoothParam(Votes.BoothTable[static_cast<std::size_t>(Comments.Booth)].Title.View());
    WriteLog(LangString(kStrLogCommented));
    ColourPrint(LangString(kStrAllSaved));
    MoveCursor(1, 22);
}

} // namespace zv
