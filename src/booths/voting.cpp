#include "booths/voting.h"

#include "booths/booth_list.h"
#include "booths/results.h"
#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/text_file.h"
#include "door/text_routines.h"
#include "platform/cp437.h"
#include "votedb/prompts.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zv {

namespace {

// Shown when an answer already holds the most votes one record byte can count.
constexpr std::string_view kTallyFull = "This answer cannot take any more votes.";

// The state of the running VoteOnBooth, read by the drawing operations.
struct VotingScreen {
    std::uint8_t Booth = 0;
    int AnswerCursor = 0;
    bool AddLineShown = false;
    bool CursorMoved = true;
    bool Done = false;
    bool NoClosingPrompt = true;
    // Answers the booth had on entry: those after them were added in this visit.
    int AnswersAtEntry = 0;
    // The vote was refused and the visit ended without results (the booth deleted on another
    // node, or the change could not be stored).
    bool Gone = false;
};
VotingScreen V;

BoothRecord& Booth() {
    return Votes.BoothTable[V.Booth];
}
AnswerRecord& Answers() {
    return Votes.CurrentAnswers;
}
std::uint8_t& VotedEntry() {
    return Votes.CurrentUser.Voted[V.Booth];
}

bool SeveralVotes() {
    return Booth().VotesPerCaller >= 2;
}
int VotesLeft() {
    return Booth().VotesPerCaller - VotedEntry();
}
bool MaySkip() {
    return Cfg.RunMode != kRunAutoVoteLean && !TestFlagBit(Booth().Options, kMustVote);
}

int AnswerCount() {
    return std::min<int>(Answers().AnswerCount, kMaxAnswers);
}
int AddPlace() {
    return AnswerCount() + 1;
}
int LastPlace() {
    return V.AddLineShown ? AddPlace() : AnswerCount();
}
bool IsAddLine(int place) {
    return V.AddLineShown && place == AddPlace();
}

int PlaceColumn(int place) {
    return place <= 9 ? 8 : 41;
}
int PlaceRow(int place) {
    return (place - 1) % 9 + 12;
}

std::string AddLineText() {
    return LangString(TestFlagBit(Booth().Options, kAnswersOpen) ? kStrAddOwnAnswer
                                                                 : kStrAddAnswerClosed);
}

void ClearRow22() {
    SetColour(7, 0);
    PutString("\x1b[22;1H\x1b[K");
}

// Row 22 holds one message at a time: each clears what the one before left.
void ShowOnRow22(const std::string& text) {
    ClearRow22();
    ShowCentred(22, text);
}

void ShowVotesLeft() {
    ShowOnRow22(LangString(kStrVotesLeft) + " " + std::to_string(VotesLeft()));
}

void ShowTallyFull() {
    ShowOnRow22(std::string(kTallyFull));
}

void DrawBar() {
    HighlightAnswer(V.AnswerCursor);
}

void MoveTo(int place) {
    V.CursorMoved = true;
    UnhighlightAnswer(V.AnswerCursor);
    V.AnswerCursor = place;
}

int RandomAnswer() {
    return AnswerCount() > 0 ? 1 + RandomInt(AnswerCount()) : 1;
}

// The answers added in this visit are logged as they reach the file, so an answer thrown away
// with ESC never shows in the log.
void AddedAnswerLogLines(int upTo, std::vector<std::string>& lines) {
    for (int k = V.AnswersAtEntry + 1; k <= upTo; ++k) {
        SetTextParam(Answers().Answer[static_cast<std::size_t>(k)].View());
        lines.push_back(LangString(kStrLogAnswerAdded));
    }
}

// Stores the visit's vote and then its log lines: the lines are made first, from the answers as
// this caller saw them, and written only once the change is stored. Refused (nothing written):
// the reason is shown; a caller who voted in the booth meanwhile on another node sees its
// results, otherwise the visit ends without them.
void StoreVisit(const std::vector<std::string>& logLines, std::uint8_t voted) {
    const ChangeOutcome stored = CastVote(V.Booth, Answers(), voted);
    V.Done = true;
    if (stored.Done()) {
        ShowOnRow22(LangString(kStrVoteRecorded));
        for (const std::string& line : logLines)
            WriteLog(line);
        // The booth where the vote left it: another node's deletion may have moved it up.
        V.Booth = stored.Position;
        return;
    }
    Votes.CurrentUser.Voted[V.Booth] = Votes.LoadedUser.Voted[V.Booth];
    ClearRow22();
    ShowRefused(stored.Result);
    if (stored.Result == ChangeResult::AlreadyVoted) {
        V.Booth = stored.Position;
        return;
    }
    V.Gone = true;
    V.AnswerCursor = 0;
    V.NoClosingPrompt = true;
}

// Records the vote that ends the visit: tally, the caller's entry, both files, then the log.
void RecordVote(int place) {
    UnhighlightAnswer(place);
    ++Answers().Tally[static_cast<std::size_t>(place)];
    std::vector<std::string> lines;
    AddedAnswerLogLines(AnswerCount(), lines);
    lines.push_back(LangString(kStrLogVoted));
    std::uint8_t voted = VotedEntry();
    if (!SeveralVotes()) {
        voted = static_cast<std::uint8_t>(place);
        SetTextParam(Answers().Answer[static_cast<std::size_t>(place)].View());
        lines.push_back(LangString(kStrLogChosenAnswer));
    }
    StoreVisit(lines, voted);
}

void ChooseAnswer(int place) {
    if (!V.CursorMoved) {
        UnhighlightAnswer(place);
        ShowOnRow22(LangString(kStrMoveBarFirst) + "  " + BracketPair());
        PutString("\x1b[2D");
        V.AnswerCursor = RandomAnswer();
        V.CursorMoved = true;
        WaitKey();
        ClearRow22();
        DrawBar();
        return;
    }
    // One byte counts an answer's votes: a vote it could not hold is refused, not lost.
    if (Answers().Tally[static_cast<std::size_t>(place)] == 255) {
        ShowTallyFull();
        DrawBar();
        return;
    }
    if (SeveralVotes()) {
        ++VotedEntry();
        if (VotedEntry() >= Booth().VotesPerCaller) {
            RecordVote(place);
        } else {
            ++Answers().Tally[static_cast<std::size_t>(place)];
            ShowVotesLeft();
            DrawBar();
        }
        return;
    }
    if (Cfg.ConfirmVote) {
        ShowOnRow22(LangString(kStrAskCastVote) + " " + WideBracketPair());
        PutString("\x1b[4D");
        const int answer = AskYesNo(true);
        ClearRow22();
        if (answer != 0) {
            MoveCursor(place <= 9 ? 40 : 73, PlaceRow(place));
            return;
        }
    }
    RecordVote(place);
}

void AddAnswer(int place) {
    UnhighlightAnswer(place);
    std::string text;
    const std::string exit =
        EditField(text, {.MaxLength = 30, .Column = place <= 9 ? 9 : 42, .Row = PlaceRow(place)});
    if (exit == "\x1b" || text.empty()) {
        DrawBar();
        return;
    }
    const auto slot = static_cast<std::size_t>(place);
    const bool endsVisit = SeveralVotes() ? VotesLeft() == 1 : !Cfg.SeveralAddedAnswers;
    if (endsVisit) {
        Answers().AnswerCount = static_cast<std::uint8_t>(place);
        std::vector<std::string> lines{LangString(kStrLogVoted)};
        AddedAnswerLogLines(place - 1, lines);
        SetTextParam(text);
        lines.push_back(LangString(kStrLogAnswerAdded));
        if (Answers().AnswerCount > 17) ClearFlagBit(Booth().Options, kAnswersOpen);
        Answers().Answer[slot] = text;
        Answers().Tally[slot] = 1;
        StoreVisit(lines,
                   SeveralVotes() ? Booth().VotesPerCaller : static_cast<std::uint8_t>(place));
        return;
    }
    Answers().AnswerCount = static_cast<std::uint8_t>(place);
    if (Answers().AnswerCount > 17) ClearFlagBit(Booth().Options, kAnswersOpen);
    Answers().Answer[slot] = text;
    if (!SeveralVotes()) {
        // The record may hold an old count past its answers: the new answer starts empty.
        Answers().Tally[slot] = 0;
    } else {
        if (!Cfg.SeveralAddedAnswers) V.AddLineShown = false;
        ++VotedEntry();
        Answers().Tally[slot] = 1;
    }
    if (AnswerCount() >= kMaxAnswers) V.AddLineShown = false;
    UnhighlightAnswer(place);
    if (V.AddLineShown) UnhighlightAnswer(AddPlace());
    if (SeveralVotes()) ShowVotesLeft();
    V.AnswerCursor = place;
    DrawBar();
}

const std::string_view kHelpLines[] = {
    " Use your cursor keys to make your voting selection, then press [Enter] ",
    " once you have chosen it.  If no answers listed conform to your",
    " opinions, you may add your own answer by pressing [Enter] on the       ",
    " option that says \"Add your own answer\".  If the creator of this booth  ",
    " does not wish for others to add their own answers, this option will    ",
    " not be shown.  You may press [ESC] to skip this booth.  If you are in  ",
    " AutoVote mode (ie. you were presented with this booth when you logged  ",
    " in), you will be shown this booth until you have voted for it, so it   ",
    " may be a wise idea not to skip it.",
};

void KeyLoop() {
    while (!V.Done) {
        const std::uint8_t key = GetKey();
        const int place = V.AnswerCursor;
        switch (key) {
        case KeyUp:
        case '8':
            MoveTo(place <= 1 ? LastPlace() : place - 1);
            DrawBar();
            break;
        case KeyDown:
        case '2':
            MoveTo(place >= LastPlace() ? 1 : place + 1);
            DrawBar();
            break;
        case KeyLeft:
        case '4':
            if (place > 1) {
                MoveTo(place > 9 ? place - 9 : 1);
                DrawBar();
            }
            break;
        case KeyRight:
        case '6':
            if (place + 9 <= LastPlace()) {
                MoveTo(place + 9);
                DrawBar();
            } else if (place <= 9 && LastPlace() >= 10) {
                MoveTo(LastPlace());
                DrawBar();
            }
            break;
        case KeyEnter:
        case ' ':
            if (place >= 1 && place <= AnswerCount())
                ChooseAnswer(place);
            else if (IsAddLine(place))
                AddAnswer(place);
            break;
        case KeyEscape:
            if (!MaySkip()) break;
            if (SeveralVotes()) VotedEntry() = 0;
            V.AnswerCursor = 0;
            V.NoClosingPrompt = true;
            V.Done = true;
            break;
        case '?':
            ShowVotingHelp();
            break;
        case KeyRedraw:
            DrawVotingHeader();
            DrawAnswerBox();
            DrawBar();
            break;
        default:
            break;
        }
    }
}

// Lays text out in the side box of the results screen: rows 18 and 19, and 20 while text is
// left or when `allRows` asks for it (a closing prompt blanks whatever the question before it
// left on row 20).
void SideBoxText(std::string text, bool allRows = false) {
    for (int row = 18; row <= 20; ++row) {
        if (row == 20 && text.empty() && !allRows) break;
        MoveCursor(3, row);
        ColourPrint(CentreWrapLine(text, 13));
    }
}

// What was on the screen when a booth's visit ended, which decides where the next question
// goes.
enum class Shown { Voting, Results, Comments };

Shown ShownAfter(std::uint8_t booth, bool noClosingPrompt) {
    if (Votes.CurrentUser.Voted[booth] == 0) return Shown::Voting;
    return noClosingPrompt ? Shown::Results : Shown::Comments;
}

// A yes/no question with the wide key box, placed by what is on the screen.
int AskPlaced(Shown shown, const std::string& text, bool defaultYes) {
    switch (shown) {
    case Shown::Voting:
        ShowOnRow22(text + " " + WideBracketPair());
        PutString("\x1b[4D");
        break;
    case Shown::Results:
        SideBoxText(text);
        MoveCursor(7, 21);
        PutString(WideBracketPair());
        PutString("\x1b[4D");
        break;
    case Shown::Comments:
        PutString("\r");
        DrawCentredTitleBar(text + " " + WideBracketPair());
        PutString("\x1b[2D");
        break;
    }
    return AskYesNo(defaultYes);
}

void PressAnyKeyPlaced(Shown shown) {
    switch (shown) {
    case Shown::Voting:
        PutString("\x1b[22;1H\x1b[0m\x1b[K");
        ShowCentred(22, LangString(kStrPressAnyKey) + " " + BracketPair());
        PutString("\x1b[2D");
        break;
    case Shown::Results:
        SideBoxText(LangString(kStrPressAnyKey), true);
        MoveCursor(7, 21);
        PutString(" " + BracketPair() + " ");
        PutString("\x1b[3D");
        break;
    case Shown::Comments:
        PutString("\r");
        DrawCentredTitleBar(LangString(kStrPressAnyKey) + " " + BracketPair());
        break;
    }
    WaitKey();
}

} // namespace

void DrawVotingHeader() {
    const BoothRecord& b = Booth();
    const bool anonymous = TestFlagBit(b.Options, kAnonymousCreator);
    MoveCursor(4, 4);
    ColourPrint(LangString(kStrVoteBoothNumber));
    SetForeground(Cfg.ColourInput);
    PutString(TwoDigits(V.Booth));
    ColourPrint(":");

    const std::string value =
        anonymous && !CallerIsSysop() ? LangString(kStrAnonymous) : b.Creator.Str();
    const int anchor = value.size() < 9 ? 67 : std::max(1, 76 - static_cast<int>(value.size()));
    const std::string label =
        LangString(anonymous && CallerIsSysop() ? kStrHiddenCreator : kStrCreatedBy);
    MoveCursor(std::max(1, anchor - static_cast<int>(label.size())), 4);
    ColourPrint(label + " ");
    SetForeground(Cfg.ColourInput);
    PutString(value);

    const std::string created = LangString(kStrCreatedOn);
    MoveCursor(std::max(1, anchor - static_cast<int>(created.size())), 5);
    ColourPrint(created + " ");
    SetForeground(Cfg.ColourInput);
    PutString(FormatDayNumber(b.Created));

    std::string titleLabel = LangString(kStrTitleLabel);
    std::string questionLabel = LangString(kStrQuestionLabel);
    const int width = AlignLabels(titleLabel, questionLabel, 10);

    const bool twoLines = !b.Question2.empty();
    MoveCursor(4, twoLines ? 6 : 7);
    ColourPrint(titleLabel + " : ");
    SetForeground(Cfg.ColourInput);
    PutString(b.Title.View());
    MoveCursor(4, twoLines ? 8 : 9);
    ColourPrint(questionLabel + " : ");
    SetForeground(Cfg.ColourInput);
    PutString(b.Question1.View());
    if (twoLines) {
        MoveCursor(4 + width + 3, 9);
        PutString(b.Question2.View());
    }
}

void DrawAnswerBox() {
    const std::string_view bar = "│"_cp;
    MoveCursor(6, 11);
    ShimmerPrint(std::string("┌"_cp) + FrameLine(67) + std::string("┐"_cp));
    const std::string addText = AddLineText();
    for (int i = 1; i <= 9; ++i) {
        MoveCursor(6, i + 11);
        ShimmerPrint(bar);
        if (i <= AnswerCount()) {
            SetColour(Cfg.ColourHighlight, 0);
            PutString(PadRight("  " + Answers().Answer[static_cast<std::size_t>(i)].Str(), 35));
        } else if (IsAddLine(i)) {
            SetColour(Cfg.ColourPrompt, 0);
            PutString(PadRight("  " + addText, 35));
        } else {
            PutString("\x1b[1m\x1b[35C");
        }
        const int right = i + 9;
        if (right <= AnswerCount()) {
            SetColour(Cfg.ColourHighlight, 0);
            PutString(PadRight(Answers().Answer[static_cast<std::size_t>(right)].View(), 32));
        } else if (IsAddLine(right)) {
            SetColour(Cfg.ColourPrompt, 0);
            PutString(PadRight(addText, 32));
        } else {
            PutString("\x1b[32C");
        }
        ShimmerPrint(bar);
    }
    MoveCursor(6, 21);
    if (!MaySkip()) {
        ShimmerPrint(std::string("└"_cp) + FrameLine(67) + std::string("┘"_cp));
    } else {
        const std::string skip = LangString(kStrVotingHint);
        ShimmerPrint(std::string("└"_cp) + FrameLine(61 - static_cast<int>(skip.size())) +
                     std::string("┤ "_cp));
        ColourPrint(skip);
        ShimmerPrint(std::string(" ├──┘"_cp));
    }
    if (SeveralVotes()) ShowVotesLeft();
}

void HighlightAnswer(int place) {
    if (place < 1 || place > LastPlace()) return;
    MoveCursor(PlaceColumn(place), PlaceRow(place));
    if (IsAddLine(place)) {
        SetColour(Cfg.ColourPrompt, Cfg.ColourBarBack);
        PutString(PadRight(" " + AddLineText(), 31));
    } else {
        SetColour(Cfg.ColourBarFore, Cfg.ColourBarBack);
        PutString(PadRight(" " + Answers().Answer[static_cast<std::size_t>(place)].Str(), 32));
    }
}

void UnhighlightAnswer(int place) {
    if (place < 1 || place > LastPlace()) return;
    MoveCursor(PlaceColumn(place), PlaceRow(place));
    if (IsAddLine(place)) {
        SetColour(Cfg.ColourPrompt, 0);
        PutString(PadRight(" " + AddLineText(), 31));
    } else {
        SetColour(Cfg.ColourHighlight, 0);
        PutString(PadRight(" " + Answers().Answer[static_cast<std::size_t>(place)].Str(),
                           place <= 9 ? 32 : 33));
    }
}

void ShowVotingHelp() {
    PutString("\x1b[0m\x1b[11;1H\x1b[K");
    ClearLowerArea();
    const std::string file = Door.DataPath + kVoteHelpScreenFile;
    if (FileExists(file)) {
        MoveCursor(1, 12);
        ShowTextFile(file);
    } else {
        MoveCursor(4, 11);
        const std::string top = std::string("┌──┤ Voting Help ├"_cp);
        ShimmerPrint(top + FrameLine(73 - 18) + std::string("┐"_cp));
        int row = 12;
        for (std::string_view line : kHelpLines) {
            MoveCursor(4, row++);
            ShimmerPrint("│"_cp);
            ColourPrint(PadRight(line, 72));
            ShimmerPrint("│"_cp);
        }
        MoveCursor(4, 21);
        ShimmerPrint(std::string("└"_cp) + FrameLine(72) + std::string("┘"_cp));
    }
    // A help file gets the same pause as the built-in box: the answer box would cover it at
    // once otherwise.
    ShowCentred(22, LangString(kStrPressAnyKey) + " " + BracketPair());
    PutString("\x1b[2D");
    WaitKey();
    ClearLowerArea();
    PutString("\x1b[0m\x1b[11;1H\x1b[K");
    DrawAnswerBox();
    DrawBar();
}

bool VoteOnBooth(std::uint8_t booth) {
    V = VotingScreen{};
    V.Booth = booth;
    LoadAnswers(booth);
    V.AnswersAtEntry = AnswerCount();
    SetBoothParam(Booth().Title.View());
    ClearWorkArea();
    // Kept to put back if the caller leaves: an answer added in this visit may have closed
    // the booth to more answers in memory, and nothing of the visit reaches the files.
    const std::uint8_t options = Booth().Options;

    V.AddLineShown = AnswerCount() < kMaxAnswers &&
                     (CallerIsSysop() || TestFlagBit(Booth().Options, kAnswersOpen)) &&
                     Caller.SecurityLevel >= Cfg.AddAnswerLevel;
    DrawVotingHeader();
    DrawAnswerBox();

    V.CursorMoved = true;
    if (Cfg.RunMode != kRunInteractive) {
        V.AnswerCursor = RandomAnswer();
        if (Cfg.AutoVoteMustMove) V.CursorMoved = false;
    } else {
        V.AnswerCursor = 1;
    }
    DrawBar();
    KeyLoop();

    if (V.AnswerCursor == 0) {
        if (!V.Gone) Booth().Options = options;
        return V.NoClosingPrompt;
    }
    // The booth where the vote left it: another node's deletion may have moved it up.
    return ShowResults(V.Booth);
}

void VoteOnChosenBooth() {
    const std::uint8_t booth = SelectBooth(BoothListPurpose::ForVoting);
    if (booth != 0) {
        const bool noClosingPrompt = VoteOnBooth(booth);
        // Where the booth stands after the vote (another node may have moved it).
        if (!V.Gone && Votes.CurrentUser.Voted[V.Booth] != 0 && noClosingPrompt) {
            SideBoxText(LangString(kStrPressAnyKey), true);
            MoveCursor(7, 21);
            PutString(" " + BracketPair() + " ");
            PutString("\x1b[1;33m\x1b[3D");
            WaitKey();
        }
    }
    ClearWorkArea();
}

NewBoothsEnd VoteOnNewBooths() {
    RefreshFromDisk();
    const int count = std::min<int>(Votes.BoothCount, kMaxBooths);
    auto unvoted = [](int n) { return Votes.CurrentUser.Voted[static_cast<std::size_t>(n)] == 0; };

    if (CountUnvotedBooths() == 0) {
        PutString("\x1b[0m");
        ShowOnRow22(LangString(kStrNoNewBooths));
        const std::uint8_t key = GetKey();
        PutString("\x1b[22;1H\x1b[K");
        return key == KeyRedraw ? NewBoothsEnd::MainScreen : NewBoothsEnd::Nothing;
    }

    // The booths in position order, each once. With several nodes the positions move when
    // another node deletes a booth (the index is read again after every vote), so the booths
    // already shown are known by their contents there; of booths alike in content, the k-th
    // from the top counts as shown once k of them were.
    std::vector<BoothRecord> presented;
    int lastShown = 0;
    auto alikeUpTo = [](const std::vector<BoothRecord>& booths, const BoothRecord& b) {
        return std::count_if(booths.begin(), booths.end(),
                             [&](const BoothRecord& p) { return SameBooth(p, b); });
    };
    auto nextUnvoted = [&]() {
        const int end = Cfg.MultiNode ? std::min<int>(Votes.BoothCount, kMaxBooths) : count;
        for (int m = Cfg.MultiNode ? 1 : lastShown + 1; m <= end; ++m) {
            if (!unvoted(m)) continue;
            if (!Cfg.MultiNode) return m;
            const BoothRecord& b = Votes.BoothTable[static_cast<std::size_t>(m)];
            const std::vector<BoothRecord> above(Votes.BoothTable.begin() + 1,
                                                 Votes.BoothTable.begin() + m + 1);
            if (alikeUpTo(presented, b) < alikeUpTo(above, b)) return m;
        }
        return 0;
    };
    Shown last = Shown::Voting;
    int shown = 0;
    for (int n = nextUnvoted(); n != 0; n = nextUnvoted()) {
        presented.push_back(Votes.BoothTable[static_cast<std::size_t>(n)]);
        lastShown = n;
        const bool noClosingPrompt = VoteOnBooth(static_cast<std::uint8_t>(n));
        ++shown;
        last = ShownAfter(V.Gone ? 0 : V.Booth, noClosingPrompt);
        if (Cfg.AutoVoteLimit != 0 && shown >= Cfg.AutoVoteLimit && Cfg.RunMode != kRunInteractive)
            break;
        if (nextUnvoted() == 0) break;
        if (AskPlaced(last, LangString(kStrAskNextBooth), true) != 0) break;
    }

    if (Cfg.RunMode != kRunInteractive && Caller.SecurityLevel >= Cfg.CreateLevel) {
        const std::string offer =
            LangString(last == Shown::Results ? kStrAskCreateBoothShort : kStrAskCreateBooth);
        if (AskPlaced(last, offer, false) == 0) {
            PutString("\x1b[1;1H\x1b[K");
            ClearWorkArea();
            return NewBoothsEnd::CreateBooth;
        }
        return NewBoothsEnd::Nothing;
    }
    PressAnyKeyPlaced(last);
    if (Cfg.RunMode != kRunInteractive) return NewBoothsEnd::Nothing;
    ClearWorkArea();
    return NewBoothsEnd::MainScreen;
}

} // namespace zv
