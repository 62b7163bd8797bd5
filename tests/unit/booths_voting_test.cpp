/*
 * Drives the voting screen through queued keystrokes and checks what it leaves behind: screen
 * rows, answer and user records on disk, log lines and bytes sent to the port. VotingTest reads
 * the highlighted answer back from the screen through a fixed grid of 18 places, nine per column.
 * Most key scripts end by leaving the booth or declining the comments question, so the call
 * returns. Tests then check that Port().Incoming is empty, which proves every key was consumed.
 * Cases that run several times call StartFreshDoor and MakeDatabase again before each case.
 */
#include "booths/booth_list.h"
#include "booths/voting.h"
#include "booths_fixture.h"
#include "door/text_routines.h"
#include "platform/cp437.h"

#include <cctype>
#include <string>

namespace zv {
namespace {

// The standard ANSI cursor-key sequences a terminal sends for up, down, right and left.
constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";

// Joins n copies of one key; an n of zero or less gives an empty script.
std::string Repeat(std::string_view key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += key;
    return s;
}

// What the caller reads: the text without its colour and cursor sequences.
std::string WithoutEscapes(const std::string& sent) {
    std::string out;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] != '\x1b') {
            out += sent[i];
            continue;
        }
        // Skips from the ESC up to the sequence's closing letter, and the outer loop's ++i then
        // drops that letter too, so "\x1b[1;37mab" leaves "ab". An ESC whose letter never comes
        // swallows the rest of the text.
        while (i < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[i])))
            ++i;
    }
    return out;
}

int Count(const std::string& text, std::string_view what) {
    int n = 0;
    // Each search restarts one byte past the last hit, so overlapping matches are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class VotingTest : public test::BoothsTest {
  protected:
    // The place under the bar, read from the screen (0 when none is highlighted).
    static int BarPlace() {
        // Returns -1 when more than one place looks highlighted, so a test cannot pass with two
        // bars on screen.
        int found = 0;
        for (int place = 1; place <= 18; ++place) {
            // Places 1 to 9 form the left column at column 9 and places 10 to 18 the right column
            // at column 42, on rows 12 to 20 in each. For example, place 12 is at column 42, row
            // (11 % 9) + 12 = 14.
            const int col = place <= 9 ? 9 : 42;
            const int row = (place - 1) % 9 + 12;
            if (BarAt(col, row)) found = found == 0 ? place : -1;
        }
        return found;
    }
    BoothRecord& Booth1() { return Votes.BoothTable[1]; }
};

TEST_F(VotingTest, OneVoteIsRecordedOnDiskBeforeTheResults) {
    MakeDatabase(1, 3);
    // Down to answer 2, Enter; then decline the comments.
    Keys(std::string(kDown) + "\r\x1b\001");
    EXPECT_TRUE(VoteOnBooth(1));
    // Reading the answers and the user back from disk proves the vote was written, not just held
    // in memory.
    const AnswerRecord a = DiskAnswers(1);
    EXPECT_EQ(a.Tally[1], 0);
    EXPECT_EQ(a.Tally[2], 1);
    // In a one-vote booth, Voted keeps the number of the answer chosen, here 2.
    EXPECT_EQ(DiskUser().Voted[1], 2);
    const std::string log = Log();
    EXPECT_NE(log.find("Voted in Booth 1"), std::string::npos);
    EXPECT_NE(log.find("Chose Answer 2"), std::string::npos);
    EXPECT_NE(Port().Sent.find("Vote counted"), std::string::npos);
    // The results screen is up.
    EXPECT_NE(Row(3).find("Booth 1?"), std::string::npos);
    // The comments question was declined and no key was left unread.
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(VotingTest, HeaderShowsPositionCreatorDateAndQuestion) {
    MakeDatabase(5);
    Votes.BoothTable[5].Question2 = "Second line";
    Keys("\x1b\001");
    VoteOnBooth(5);
    EXPECT_EQ(Row(4).substr(3, 10), "Booth #05:");
    // The creator "Creator" (7 characters) stands at column 68, its label ending before 67.
    EXPECT_EQ(Row(4).substr(56, 19), "Created By Creator ");
    EXPECT_EQ(Row(5).substr(56, 20), "Created On " + FormatDayNumber(2461000));
    EXPECT_EQ(Row(6).substr(3, 18), "S26 : Booth 5     ");
    EXPECT_EQ(Row(8).substr(3, 14), "S27 : Booth 5?");
    EXPECT_EQ(Row(9).substr(3, 17), "      Second line");
}

TEST_F(VotingTest, AnonymousCreatorHiddenFromCallersShownToSysops) {
    MakeDatabase(1);
    SetFlagBit(Booth1().Options, kAnonymousCreator);
    Keys("\x1b\001");
    VoteOnBooth(1);
    // A plain caller sees "Someone", and the creator's name appears nowhere on the row.
    EXPECT_NE(Row(4).find("Created By Someone"), std::string::npos);
    EXPECT_EQ(Row(4).find("Creator"), std::string::npos);

    Caller.SecurityLevel = Cfg.SysopLevel;
    Keys("\x1b\001");
    VoteOnBooth(1);
    // A sysop sees both that the booth is anonymous and who created it.
    EXPECT_NE(Row(4).find("Anonymous, by Creator"), std::string::npos);
}

// Each case builds one booth and reads the cell where the add line would sit. A closed booth shows
// "Add (closed)" only to a sysop, and 18 answers leave no place for the line.
TEST_F(VotingTest, AddLineOfferedOnlyWhereItMay) {
    struct Case {
        const char* What;
        int Answers;
        bool Open;
        bool Sysop;
        // Goes into Cfg.AddAnswerLevel. With 500 even the sysop's line vanishes, so this level
        // binds sysops as well.
        int AddLevel;
        const char* Text; // nullptr: no add line
    } cases[] = {
        {"open booth", 2, true, false, 0, "Add your own answer"},
        {"18 answers", 18, true, true, 0, nullptr},
        {"closed booth, caller", 2, false, false, 0, nullptr},
        {"closed booth, sysop", 2, false, true, 0, "Add (closed)"},
        {"below AddAnswerLevel", 2, true, false, 50, nullptr},
        {"sysop below AddAnswerLevel", 2, false, true, 500, nullptr},
        {"9 answers: place 10", 9, true, false, 0, "Add your own answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        StartFreshDoor();
        MakeDatabase(1, c.Answers);
        if (!c.Open) ClearFlagBit(Booth1().Options, kAnswersOpen);
        if (c.Sysop) Caller.SecurityLevel = Cfg.SysopLevel;
        Cfg.AddAnswerLevel = static_cast<std::uint16_t>(c.AddLevel);
        Keys("\x1b\001");
        VoteOnBooth(1);
        // The add line takes the place after the last answer: with 9 answers that is place 10, at
        // column 42, row 12.
        const int place = c.Answers + 1;
        const int col = place <= 9 ? 9 : 42;
        const int row = (place - 1) % 9 + 12;
        // With 18 answers, place 19 has no cell on screen, so that case reads and checks nothing.
        const std::string cell =
            place <= 18 ? Row(row).substr(static_cast<std::size_t>(col - 1), 20) : std::string();
        if (c.Text) {
            EXPECT_EQ(cell.substr(0, std::string(c.Text).size()), c.Text);
        } else if (place <= 18) {
            EXPECT_EQ(cell, std::string(20, ' '));
        }
    }
}

// Up and Down wrap at the ends and count the add line as a place when it is shown. Keypad 2, 8, 6
// and 4 act as down, up, right and left, so "2228" goes 1, 2, 3, 4 and back to 3. Right adds 9 and
// Left subtracts 9. From place 5 of 12 answers, place 14 is empty, so Right stops at 12. From
// place 11, Left gives 2. From left-column place 4, Left falls back to 1.
TEST_F(VotingTest, BarMovesAndWraps) {
    struct Case {
        const char* What;
        int Answers;
        bool AddLine;
        std::string Keys;
        int Place;
    } cases[] = {
        {"start on answer 1", 5, false, "", 1},
        {"Up from 1 to the last answer", 5, false, std::string(kUp), 5},
        {"Up from 1 to the add line", 5, true, std::string(kUp), 6},
        {"Down from the last back to 1", 5, false, Repeat(kDown, 5), 1},
        {"Down through the add line back to 1", 5, true, Repeat(kDown, 6), 1},
        {"keypad 2 and 8", 5, false, "2228", 3},
        {"Right to place 10", 12, false, std::string(kRight), 10},
        {"Right to the last place when 9 places on is empty", 12, false,
         Repeat(kDown, 4) + std::string(kRight), 12},
        {"Right from any left place reaches the add line as place 10", 9, true,
         Repeat(kDown, 6) + std::string(kRight), 10},
        {"Right does nothing when the right column is empty", 9, false, "6", 1},
        {"Left from the right column", 14, false,
         std::string(kRight) + "\x1b[B" + std::string(kLeft), 2},
        {"Left from the left column goes to 1", 5, false, Repeat(kDown, 3) + std::string(kLeft), 1},
        {"Left on 1 stays", 5, false, "4", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        StartFreshDoor();
        MakeDatabase(1, c.Answers);
        // Clearing kAnswersOpen removes the add line for a plain caller, as the add-line test
        // shows.
        if (!c.AddLine) ClearFlagBit(Booth1().Options, kAnswersOpen);
        // The closing ESC leaves the booth, but the screen still shows the bar where the moves
        // left it.
        Keys(c.Keys + "\x1b\001");
        VoteOnBooth(1);
        EXPECT_EQ(BarPlace(), c.Place);
    }
}

TEST_F(VotingTest, ThreeVotesOnOneAnswerEndTheVisit) {
    MakeDatabase(1, 3);
    Booth1().VotesPerCaller = 3;
    // Three Enters use up all three votes and end the visit without ESC; the ESC that follows
    // declines the comments.
    Keys("\r\r\r\x1b\001");
    EXPECT_TRUE(VoteOnBooth(1));
    EXPECT_EQ(DiskAnswers(1).Tally[1], 3);
    EXPECT_EQ(DiskUser().Voted[1], 3);
    // The countdown is shown once per vote, from 3 down to 1.
    for (const char* left : {"Votes left: 3", "Votes left: 2", "Votes left: 1"})
        EXPECT_EQ(Count(Port().Sent, left), 1) << left;
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(VotingTest, EscAfterTwoOfThreeVotesLeavesTheFilesAlone) {
    MakeDatabase(1, 3);
    Booth1().VotesPerCaller = 3;
    const std::string before = DatabaseBytes();
    Keys("\r" + std::string(kDown) + "\r\x1b\001");
    EXPECT_TRUE(VoteOnBooth(1));
    // Two of three votes were cast, yet neither the disk nor the in-memory Voted changed: ESC
    // dropped the pending votes.
    EXPECT_EQ(DatabaseBytes(), before);
    EXPECT_EQ(Votes.CurrentUser.Voted[1], 0);
}

TEST_F(VotingTest, BoothsThatMayNotBeSkippedIgnoreEsc) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "run mode 3" : "MustVote");
        StartFreshDoor();
        MakeDatabase(1, 2);
        if (variant == 0)
            Cfg.RunMode = 3;
        else
            SetFlagBit(Booth1().Options, kMustVote);
        // ESC is ignored; Enter then votes for the bar's answer, ESC declines the comments.
        Keys("\x1b\001\r\x1b\001");
        EXPECT_TRUE(VoteOnBooth(1));
        EXPECT_NE(DiskUser().Voted[1], 0);
        // Where skipping is barred, the frame leaves out the skip hint.
        EXPECT_EQ(Row(21).find("ESC = Skip"), std::string::npos);
    }
    // Otherwise the bottom frame names the skip key.
    StartFreshDoor();
    MakeDatabase(1, 2);
    Keys("\x1b\001");
    VoteOnBooth(1);
    EXPECT_NE(Row(21).find(std::string("┤ "_cp) + "ESC = Skip" + std::string(" ├──┘"_cp)),
              std::string::npos);
    // On row 21 the frame's corners stand at indexes 5 and 73.
    EXPECT_EQ(Row(21)[5], "└"_cp[0]);
    EXPECT_EQ(Row(21)[73], "┘"_cp[0]);
}

TEST_F(VotingTest, AutoVoteMustMoveRefusesTheFirstEnter) {
    MakeDatabase(1, 6);
    Cfg.RunMode = 1;
    Cfg.AutoVoteMustMove = true;
    const std::string before = DatabaseBytes();
    // Enter (refused, a key to go on), Enter (votes), ESC declines the comments.
    Keys("\rx");
    Keys("\r\x1b\001");
    VoteOnBooth(1);
    // The refusal waits for one key, the x queued above.
    EXPECT_NE(Port().Sent.find("Move the bar first  [ ]"), std::string::npos);
    const AnswerRecord a = DiskAnswers(1);
    int votes = 0;
    for (int k = 1; k <= 6; ++k)
        votes += a.Tally[static_cast<std::size_t>(k)];
    EXPECT_EQ(votes, 1);
    // The second Enter is accepted even though the bar still has not moved, and exactly one vote
    // reaches the file.
    EXPECT_NE(DatabaseBytes(), before);
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(VotingTest, ConfirmVoteNoKeepsTheCallerOnTheScreen) {
    MakeDatabase(1, 2);
    Cfg.ConfirmVote = true;
    const std::string before = DatabaseBytes();
    // Enter brings up "Cast this vote?" and N refuses it; ESC then leaves with the files
    // untouched.
    Keys("\rNN\x1b\001");
    EXPECT_TRUE(VoteOnBooth(1));
    EXPECT_EQ(DatabaseBytes(), before);
    EXPECT_NE(Port().Sent.find("Cast this vote? ["), std::string::npos);

    // Answering Y casts the vote, and answer 1 receives it.
    Keys("\rY\x1b\001");
    VoteOnBooth(1);
    EXPECT_EQ(DiskAnswers(1).Tally[1], 1);
}

TEST_F(VotingTest, AddedAnswerEndsAOneVoteVisit) {
    MakeDatabase(1, 2);
    Cfg.SeveralAddedAnswers = false;
    // Up from place 1 wraps to the add line, which is place 3 with two answers. Enter opens the
    // input, and "Mine" followed by Enter adds the answer.
    Keys(std::string(kUp) + "\rMine\r\x1b\001");
    EXPECT_TRUE(VoteOnBooth(1));
    const AnswerRecord a = DiskAnswers(1);
    EXPECT_EQ(a.AnswerCount, 3);
    EXPECT_EQ(a.Answer[3], "Mine");
    EXPECT_EQ(a.Tally[3], 1);
    // The new answer took the caller's one vote, so Voted holds 3. With 3 answers the booth stays
    // open.
    EXPECT_EQ(DiskUser().Voted[1], 3);
    EXPECT_NE(Log().find("Added Mine"), std::string::npos);
    EXPECT_TRUE(TestFlagBit(DiskBooth(1).Options, kAnswersOpen));
}

TEST_F(VotingTest, AddedAnswerJoinsTheListWhenSeveralMayBeAdded) {
    MakeDatabase(1, 2);
    Cfg.SeveralAddedAnswers = true;
    const std::string before = DatabaseBytes();
    Keys(std::string(kUp) + "\rMine\r");
    Keys("\x1b\001");
    EXPECT_TRUE(VoteOnBooth(1));
    // Added but not voted for, the answer appears at place 3 (row 14). The add line moves to place
    // 4 (row 15), and the bar rests on the new answer.
    EXPECT_EQ(Row(14).substr(8, 4), "Mine");
    EXPECT_EQ(Row(15).substr(8, 19), "Add your own answer");
    EXPECT_EQ(BarPlace(), 3);
    EXPECT_EQ(DatabaseBytes(), before) << "ESC loses the added answer";
    EXPECT_EQ(Log().find("Added Mine"), std::string::npos) << "and logs nothing of it";

    // Added and then voted for: the answer is saved with its one vote.
    Keys(std::string(kUp) + "\rMine\r\r\x1b\001");
    VoteOnBooth(1);
    const AnswerRecord a = DiskAnswers(1);
    EXPECT_EQ(a.AnswerCount, 3);
    EXPECT_EQ(a.Tally[3], 1);
    EXPECT_EQ(DiskUser().Voted[1], 3);
    const std::string log = Log();
    const auto added = log.find("Added Mine");
    ASSERT_NE(added, std::string::npos) << "logged once stored";
    // Searching past the first hit shows the addition was logged only once.
    EXPECT_EQ(log.find("Added Mine", added + 1), std::string::npos);
}

TEST_F(VotingTest, AddedAnswerStartsWithoutAnOldTally) {
    // A record with a stale count past its answers.
    MakeDatabase(1, 2);
    AnswerRecord a = DiskAnswers(1);
    a.Tally[3] = 9;
    WriteFile("VADEVOZ.ASR", EncodeAnswers(a));
    Cfg.SeveralAddedAnswers = true;
    // After adding, the bar sits on place 3, and two Ups reach answer 1. That vote ends the
    // one-vote visit, so Tally[3] must read 0, not the stale 9.
    Keys(std::string(kUp) + "\rMine\r" + std::string(kUp) + std::string(kUp) + "\r\x1b\001");
    VoteOnBooth(1);
    const AnswerRecord after = DiskAnswers(1);
    EXPECT_EQ(after.Tally[1], 1);
    EXPECT_EQ(after.Tally[3], 0);
}

TEST_F(VotingTest, EscAfterAddingTheLastAnswerKeepsTheBoothOpen) {
    MakeDatabase(1, 17);
    Booth1().VotesPerCaller = 3;
    Cfg.SeveralAddedAnswers = true;
    // Add the 18th answer (it counts as the first of three votes), then leave.
    Keys(std::string(kUp) + "\rLast\r\x1b\001");
    VoteOnBooth(1);
    // Booth1() is the in-memory record: abandoning the 18th answer must not have closed the booth.
    EXPECT_TRUE(TestFlagBit(Booth1().Options, kAnswersOpen));
    EXPECT_EQ(DiskAnswers(1).AnswerCount, 17);
    EXPECT_EQ(Log().find("Added Last"), std::string::npos);

    // Added and voted to the end: the booth is full and closes.
    Keys(std::string(kUp) + "\rLast\r\r\r\x1b\001");
    VoteOnBooth(1);
    // With 18 answers stored the booth is full, and the record on disk has kAnswersOpen cleared.
    EXPECT_FALSE(TestFlagBit(DiskBooth(1).Options, kAnswersOpen));
    const AnswerRecord a = DiskAnswers(1);
    EXPECT_EQ(a.AnswerCount, 18);
    // The Enter that adds the answer and the two after it give the new answer all three votes.
    EXPECT_EQ(a.Tally[18], 3);
    EXPECT_NE(Log().find("Added Last"), std::string::npos);
}

TEST_F(VotingTest, EmptyOrAbandonedAddedAnswerRecordsNothing) {
    MakeDatabase(1, 2);
    const std::string before = DatabaseBytes();
    // An empty answer; then one abandoned with ESC; then ESC leaves the booth.
    Keys(std::string(kUp) + "\r\r\rAbc\x1b\001\x1b\001");
    VoteOnBooth(1);
    // Neither the empty input nor the abandoned one changed a byte of the database.
    EXPECT_EQ(DatabaseBytes(), before);
}

TEST_F(VotingTest, FullTallyRefusesTheVote) {
    MakeDatabase(1, 2);
    AnswerRecord a = DiskAnswers(1);
    // 255 is the largest value a one-byte tally can hold.
    a.Tally[1] = 255;
    WriteFile("VADEVOZ.ASR", EncodeAnswers(a));
    const std::string before = DatabaseBytes();
    Keys("\r");
    Keys("\x1b\001");
    EXPECT_TRUE(VoteOnBooth(1));
    EXPECT_EQ(DatabaseBytes(), before);
    // The refusal appears on row 22; nothing is written, logged or marked.
    EXPECT_NE(Row(22).find("This answer cannot take any more votes."), std::string::npos);
    EXPECT_EQ(Votes.CurrentUser.Voted[1], 0);
    EXPECT_EQ(Log().find("Voted in"), std::string::npos);

    // The other answer still takes votes.
    Keys(std::string(kDown) + "\r\x1b\001");
    VoteOnBooth(1);
    EXPECT_EQ(DiskAnswers(1).Tally[2], 1);
    EXPECT_EQ(DiskAnswers(1).Tally[1], 255);
}

TEST_F(VotingTest, FullTallyRefusesAVoteInAVisitOfSeveral) {
    MakeDatabase(1, 2);
    Booth1().VotesPerCaller = 3;
    AnswerRecord a = DiskAnswers(1);
    a.Tally[1] = 254;
    WriteFile("VADEVOZ.ASR", EncodeAnswers(a));
    // The first vote takes answer 1 to 255, the second is refused there, then two go to 2.
    Keys("\r\r" + std::string(kDown) + "\r\r\x1b\001");
    VoteOnBooth(1);
    const AnswerRecord after = DiskAnswers(1);
    EXPECT_EQ(after.Tally[1], 255);
    EXPECT_EQ(after.Tally[2], 2);
    // Voted counts the three accepted votes and leaves out the refused one.
    EXPECT_EQ(DiskUser().Voted[1], 3);
}

TEST_F(VotingTest, HelpScreenBuiltInThenTheBoxComesBack) {
    MakeDatabase(1, 2);
    Keys("?");
    Keys("x\x1b\001");
    VoteOnBooth(1);
    // The help's wording is matched after its escape sequences are stripped.
    const std::string sent = WithoutEscapes(Port().Sent);
    EXPECT_NE(sent.find(" Use your cursor keys to make your voting selection, then press [Enter] "),
              std::string::npos);
    EXPECT_NE(
        sent.find(" option that says \"Add your own answer\".  If the creator of this booth  "),
        std::string::npos);
    // After x leaves the help, the answer box is drawn again and the bar is back on place 1.
    EXPECT_NE(Row(12).find("A1"), std::string::npos);
    EXPECT_EQ(BarPlace(), 1);
}

TEST_F(VotingTest, NewBoothsInAutoVoteStopAtTheLimit) {
    MakeDatabase(5, 2);
    Cfg.RunMode = 1;
    Cfg.AutoVoteLimit = 2;
    // Booth 1: vote, decline comments, go on (Yes); booth 2: vote, decline; a key at the end.
    Keys("\r\x1b\001\r");
    Keys("\r\x1b\001x");
    // With a limit of 2, booth 3 is never offered. One "Next booth?" comes between booths 1 and 2,
    // then x answers the closing prompt.
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::Nothing);
    EXPECT_EQ(Count(Port().Sent, "Next booth?"), 1);
    EXPECT_NE(Votes.CurrentUser.Voted[1], 0);
    EXPECT_NE(Votes.CurrentUser.Voted[2], 0);
    EXPECT_EQ(Votes.CurrentUser.Voted[3], 0);
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(VotingTest, NewBoothsAskBeforeEachLaterBooth) {
    MakeDatabase(3, 2);
    // Booth 2 already has a vote, so the run goes from booth 1 straight to booth 3.
    Votes.CurrentUser.Voted[2] = 1;
    // Booth 1 skipped, go on; booth 3 voted, comments declined; no question after the last.
    Keys("\x1b\001\r");
    Keys("\r\x1b\001x");
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::MainScreen);
    // Only one "Next booth?" is asked, before booth 3; nothing is asked after the last booth.
    EXPECT_EQ(Count(Port().Sent, "Next booth?"), 1);
    EXPECT_EQ(Votes.CurrentUser.Voted[1], 0);
    EXPECT_NE(Votes.CurrentUser.Voted[3], 0);
    EXPECT_TRUE(Port().Incoming.empty());

    // Declining to go on stops at once.
    Votes.CurrentUser.Voted[3] = 0;
    Keys("\x1b\001NN");
    Keys("x");
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::MainScreen);
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(VotingTest, NewBoothsWithNothingNew) {
    MakeDatabase(2, 2);
    Votes.CurrentUser.Voted[1] = Votes.CurrentUser.Voted[2] = 1;
    Keys("x");
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::Nothing);
    EXPECT_NE(Port().Sent.find("Nothing new"), std::string::npos);
    // Ctrl-C at the "Nothing new" prompt gives MainScreen, where x gave Nothing.
    Keys("\x03");
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::MainScreen);
}

TEST_F(VotingTest, AutoVoteOffersANewBoothToCreators) {
    MakeDatabase(1, 2);
    Cfg.RunMode = 1;
    // CreateLevel 5 lets this caller receive the new-booth offer after the auto vote.
    Cfg.CreateLevel = 5;
    // Vote, decline the comments; the offer (results screen up) answered Yes.
    Keys("\r\x1b\001Y");
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::CreateBooth);
    EXPECT_NE(Port().Sent.find("New booth?"), std::string::npos);

    Votes.CurrentUser.Voted[1] = 0;
    Keys("\x1b\001\x1b\001");
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::Nothing) << "skipped, offer declined";
    EXPECT_NE(Port().Sent.find("Create a booth? ["), std::string::npos);
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(VotingTest, ClosingPromptBesideTheResultsFillsAllThreeRows) {
    // The comments question takes three rows of the side box, the closing prompt one: the
    // prompt's empty rows must cover what the question left there.
    SetString(56, "Would You Read The Comments?");
    MakeDatabase(1, 2);
    Cfg.RunMode = 1;
    Keys("\r\x1b\001x");
    EXPECT_EQ(VoteOnNewBooths(), NewBoothsEnd::Nothing);
    EXPECT_EQ(Row(18).substr(2, 13), " Press A Key ");
    EXPECT_EQ(Row(19).substr(2, 13), std::string(13, ' '));
    EXPECT_EQ(Row(20).substr(2, 13), std::string(13, ' '));
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(VotingTest, ChosenBoothFromTheList) {
    MakeDatabase(3, 2);
    // Entry 2 of the list, answer 2, decline comments, a key for the closing prompt.
    Keys(std::string(kDown) + "\r" + std::string(kDown) + "\r\x1b\001x");
    VoteOnChosenBooth();
    // Voted[2] is 2 because list entry 2 was opened and its answer 2 chosen.
    EXPECT_EQ(DiskUser().Voted[2], 2);
    EXPECT_NE(Port().Sent.find("Press A Key"), std::string::npos);
    EXPECT_TRUE(Port().Incoming.empty());
    // Leaving clears rows 3 to 22.
    for (int r = 3; r <= 22; ++r)
        EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
}

} // namespace
} // namespace zv
