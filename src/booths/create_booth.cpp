/*
 * Runs the dialogue that builds a new booth in a framed area of rows 13 to 21. CreateBooth asks in
 * turn for the title, one or two question lines, the answers and the booth's options. The booth is
 * assembled in a local record and the answers in Votes.CurrentAnswers, and both are handed to
 * AddBooth only after the caller confirms. Every way out before that confirmation goes through
 * AbandonBoothCreation, which also empties the shared answer record; after it, the booth is stored
 * unless AddBooth refuses.
 */
#include "booths/create_booth.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/sysop_keys.h"
#include "door/text_routines.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "votedb/prompts.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

namespace {

// Field widths of the title, each question line and each answer.
constexpr int kTitleLength = 20;
constexpr int kQuestionLength = 48;
constexpr int kAnswerLength = 30;

void CapitaliseFirst(std::string& s) {
    if (!s.empty()) s[0] = UpperAscii(s[0]);
}

std::string Blanks(std::size_t n) {
    return std::string(n, ' ');
}

void BlankAnswerRows() {
    SetColour(7, 0);
    // The width is the save prompt's length plus 30 columns, from column 11 on each of rows 15 to
    // 19.
    const std::string blank = Blanks(LangString(kStrAskSaveBooth).size() + 30);
    for (int row = 15; row <= 19; ++row) {
        MoveCursor(11, row);
        PutString(blank);
    }
}

} // namespace

// The top line is "┌─┤ " (4 columns), the title, " ├", 58 − title length fill and "┐", 65 columns
// in all from column 8 to 72, the same as the bottom line's corners plus 63; the sides stand at
// columns 8 and 72.
void DrawCreationFrame() {
    ClearLowerArea();
    const std::string title = LangString(kStrCreateTitle);
    MoveCursor(8, 13);
    ShimmerPrint("┌─┤ "_cp);
    ColourPrint(title);
    const int fill = 58 - static_cast<int>(title.size());
    ShimmerPrint(std::string(" ├"_cp) + FrameLine(fill) + std::string("┐"_cp));
    for (int row = 14; row <= 20; ++row) {
        MoveCursor(8, row);
        ShimmerPrint("│"_cp);
        MoveCursor(72, row);
        ShimmerPrint("│"_cp);
    }
    MoveCursor(8, 21);
    ShimmerPrint(std::string("└"_cp) + FrameLine(63) + std::string("┘"_cp));
}

void AbandonBoothCreation() {
    const std::string notice = LangString(kStrBoothAbandoned);
    // The notice and its frame pieces take its length plus 4 columns, so it ends at column 70,
    // inside the frame's top corner; a notice too long for that starts at column 1.
    MoveCursor(std::max(67 - static_cast<int>(notice.size()), 1), 13);
    ShimmerPrint("┤ "_cp);
    SetColour(Cfg.ColourPrompt, 0);
    PutString(notice);
    ShimmerPrint(" ├"_cp);
    // Waits up to twelve periods of Delay(50), keeping the status line current, and stops early on
    // a key.
    for (int period = 0; period < 12 && !KeyWaiting(); ++period) {
        StatusLine();
        Delay(50);
    }
    // Keys typed during the wait are thrown away so they do not answer the next prompt.
    while (KeyWaiting())
        WaitRawKey();
    // The answers were collected straight into this shared record, so it is emptied again.
    Votes.CurrentAnswers = AnswerRecord{};
}

void CreateBooth() {
    DrawCreationFrame();
    MoveCursor(11, 15);
    // A full table stops the dialogue before anything is asked, with no abandon notice.
    if (Votes.BoothCount >= kMaxBooths) {
        ColourPrint(LangString(kStrBoothTableFull));
        MoveCursor(11, 17);
        ShowPaused();
        ClearLowerArea();
        return;
    }

    // Built here and added to the files whole once confirmed.
    BoothRecord booth;
    AnswerRecord& answers = Votes.CurrentAnswers;
    answers = AnswerRecord{};

    std::string label1 = LangString(kStrTitleLabel);
    std::string label2 = LangString(kStrQuestionLabel);
    const int w = AlignLabels(label1, label2, 10);
    // The input column: 11 + label width + 3 for " : ".
    const int field = w + 14;

    // Title.
    MoveCursor(11, 15);
    ColourPrint(label1 + " : ");
    std::string title;
    std::string exitText =
        EditField(title, {.MaxLength = kTitleLength, .Column = field, .Row = 15});
    // ESC or an empty title abandons.
    if (exitText == "\x1b" || title.empty()) return AbandonBoothCreation();
    CapitaliseFirst(title);
    booth.Title = title;
    SetBoothParam(title);

    // Question: a first line that wraps into an optional second one.
    MoveCursor(11, 17);
    ColourPrint(label2 + " : ");
    SetColour(Cfg.ColourBarFore, Cfg.ColourBarBack);
    for (int row = 17; row <= 18; ++row) {
        MoveCursor(field, row);
        PutString(Blanks(kQuestionLength));
    }
    std::string question1;
    exitText = EditField(question1, {.MaxLength = kQuestionLength,
                                     .Column = field,
                                     .Row = 17,
                                     .Wrap = true,
                                     .ShowBlanks = false});
    if (exitText == "\x1b" || question1.empty()) return AbandonBoothCreation();
    CapitaliseFirst(question1);
    booth.Question1 = question1;
    booth.Question2 = std::string_view();
    // A second line is asked for when the first holds more than 35 characters or when typing
    // wrapped past the first, in which case the exit text is the carried word; an empty second
    // line is accepted.
    if (question1.size() > 35 || !exitText.empty()) {
        std::string question2 = exitText;
        if (EditField(question2, {.MaxLength = kQuestionLength,
                                  .Column = field,
                                  .Row = 18,
                                  .ShowBlanks = false,
                                  .CapitaliseFirst = false}) == "\x1b")
            return AbandonBoothCreation();
        booth.Question2 = question2;
    }

    // Writes the answers heading over the title in the frame's top line.
    MoveCursor(12, 13);
    ColourPrint(LangString(kStrEnterTheAnswers));
    ShimmerPrint(" ├"_cp);
    SetColour(7, 0);
    MoveCursor(11, 15);
    // Erases the title row (label and " : " take w + 3 columns, plus 20 of field), the first
    // question row (w + 3 + 48) and the second question's field.
    PutString(Blanks(static_cast<std::size_t>(w + 23)));
    MoveCursor(11, 17);
    PutString(Blanks(static_cast<std::size_t>(w + 51)));
    MoveCursor(field, 18);
    PutString(Blanks(kQuestionLength));

    // Answers, five to a page.
    int count = 0;
    for (int n = 1; n <= kMaxAnswers; ++n) {
        // Answers 1, 6, 11, ... start a fresh page of five rows 15 to 19; answer 7, for instance,
        // goes to row 16.
        if (n % 5 == 1) BlankAnswerRows();
        const int row = (n - 1) % 5 + 15;
        const std::string label = LangString(kStrAnswerLabel) + TwoDigits(n) + ": ";
        MoveCursor(11, row);
        ColourPrint(label);
        std::string answer;
        exitText = EditField(answer, {.MaxLength = kAnswerLength,
                                      .Column = 11 + static_cast<int>(label.size()),
                                      .Row = row});
        if (exitText == "\x1b") return AbandonBoothCreation();
        if (answer.empty()) {
            // An empty answer ends the list, but only from the third on: fewer than two answers
            // abandon the booth.
            if (n <= 2) return AbandonBoothCreation();
            break;
        }
        CapitaliseFirst(answer);
        answers.Answer[static_cast<std::size_t>(n)] = answer;
        answers.Tally[static_cast<std::size_t>(n)] = 0;
        count = n;
    }
    answers.AnswerCount = static_cast<std::uint8_t>(count);
    BlankAnswerRows();
    MoveCursor(11, 15);

    // With every answer place used, no open answer list is offered and the flag is cleared.
    if (count == kMaxAnswers) {
        ClearFlagBit(booth.Options, kAnswersOpen);
    } else {
        ColourPrint(LangString(kStrAskAnswersOpen) + " " + WideBracketPair());
        PutString("\x1b[4D");
        if (AskYesNo(true) == 0)
            SetFlagBit(booth.Options, kAnswersOpen);
        else
            ClearFlagBit(booth.Options, kAnswersOpen);
        MoveCursor(11, 17);
    }

    ColourPrint(LangString(kStrAskSaveBooth) + " " + WideBracketPair());
    PutString("\x1b[4D");
    if (AskYesNo(true) != 0) return AbandonBoothCreation();

    // From here the booth is saved whatever the remaining answers are.
    const int questionRow = count == kMaxAnswers ? 15 : 17;
    if (Cfg.AnonymousBoothsAllowed) {
        MoveCursor(11, questionRow);
        ColourPrint(LangString(kStrAskHideCreator) + " " + WideBracketPair());
        PutString("\x1b[4D");
        if (AskYesNo(false) == 0) SetFlagBit(booth.Options, kAnonymousCreator);
    }

    if (Cfg.SeveralVotesAllowed) {
        for (int i = 0; i < 5; ++i) {
            MoveCursor(10, 14 + i);
            ColourPrint(LangString(kStrSeveralVotesLine1 + i));
        }
        ColourPrint("  " + WideBracketPair());
        PutString("\x1b[4D");
        if (AskYesNo(false) == 0) {
            MoveCursor(10, 20);
            ColourPrint(LangString(kStrHowManyVotes) + "  " + BracketPair());
            SetForeground(Cfg.ColourHighlight);
            // Shows 3 as the default and leaves the cursor on it.
            PutString("\x1b[2D3\x1b[D");
            while (true) {
                const std::uint8_t key = GetKey();
                // Enter takes 3, ESC takes 0, a digit 3 to 6 takes that number, and any other key
                // is ignored.
                if (key == KeyEnter) {
                    booth.VotesPerCaller = 3;
                    break;
                }
                if (key == KeyEscape) {
                    booth.VotesPerCaller = 0;
                    break;
                }
                if (key >= '3' && key <= '6') {
                    booth.VotesPerCaller = static_cast<std::uint8_t>(key - '0');
                    break;
                }
            }
            SetColour(7, 0);
            MoveCursor(10, 20);
            PutString(Blanks(60));
        }
        MoveCursor(10, 20);
    } else {
        // Without the several-votes question, the saving notice goes two rows below the last
        // question.
        MoveCursor(11, questionRow + 2);
    }

    ColourPrint(LangString(kStrSaving));
    booth.Created = TodayDayNumber();
    booth.Creator = Caller.UserName;
    if (!AddBooth(booth, answers).Done()) {
        // Other nodes filled the last free places meanwhile: nothing was written.
        ShowCentred(22, LangString(kStrBoothTableFull) + "  " + BracketPair());
        PutString("\x1b[2D");
        WaitKey();
        return;
    }

    WriteLog(LangString(kStrLogBoothCreated));
    const std::string nul(1, '\0');
    // The lines after the first log entry are each passed with a leading NUL character; a second
    // question line is indented by ten blanks.
    WriteLog(nul + LangString(kStrLogQuestion) + " " + booth.Question1.Str());
    if (!booth.Question2.empty()) WriteLog(nul + Blanks(10) + booth.Question2.Str());
    WriteLog(nul + LangString(kStrLogAnswers));
    for (int n = 1; n <= count; ++n)
        WriteLog(nul + " " + answers.Answer[static_cast<std::size_t>(n)].Str());
}

} // namespace zv
