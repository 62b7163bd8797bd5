/*
 * Tests the booth creation dialogue by queuing a caller's keys on the fake port, running
 * CreateBooth, and then checking the vote files in the test directory and the in-memory booth
 * table. Every case starts from the state ResetDatabase builds: one existing booth at position 1,
 * so a saved booth becomes record 2. SavedBooth and SavedAnswers decode that record and its answer
 * slot. Create fails when the dialogue ends the program or leaves keys unread, so each key string
 * must match the prompts exactly. Table-driven tests call ResetDatabase for every case because
 * saved files and the booth table persist between cases.
 */
#include "input_test_support.h"
#include "votedb_files.h"

#include "booths/create_booth.h"
#include "door/text_routines.h"
#include "platform/cp437.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace zv {
namespace {

using test::ExitCodeOf;

// A lone ESC from the caller: the decoder takes the byte after an ESC as part of it, and a
// second ESC makes it a plain one.
const std::string kEsc = "\x1b\x1b";

// Fixture for the creation dialogue: SetUp installs the language texts and colours the dialogue
// uses and points the door's data path at the per-test directory before the database is built.
class CreateBoothTest : public test::InputDoorTest {
  protected:
    void SetUp() override {
        InputDoorTest::SetUp();
        // The dialogue looks texts up by number, and the tests search the output for some of them,
        // such as "Booth Abandoned" in the frame title. Entry 109 is the log template: the saved
        // test expects %U to become the creator and %B the title.
        test::SetLanguageStrings({{1, "Yes"},
                                  {2, "No"},
                                  {23, "Create A New Booth"},
                                  {24, "Booth Abandoned"},
                                  {25, "Already 96 booths."},
                                  {26, "Title"},
                                  {27, "Question"},
                                  {28, "Now The Answers"},
                                  {29, "Answer #"},
                                  {30, "Open to added answers?"},
                                  {31, "Save This Booth?"},
                                  {32, "Hide your name?"},
                                  {33, "Saving..."},
                                  {43, "How many votes (3-6)?"},
                                  {109, "%U created the booth \"%B\"."},
                                  {110, "Question:"},
                                  {111, "Answers:"}});
        Lang.HotKeys = test::kDigitHotKeys;
        Cfg.ColourHighlight = 14;
        Cfg.ColourBarFore = 15;
        Cfg.ColourBarBack = 1;
        Cfg.ColourPrompt = 11;
        // A test whose keys run out ends through the idle timeout instead of hanging.
        Cfg.InactivityTimeout = 30;
        // The VADEVOZ files have to live in Dir(), because Files() snapshots that directory and
        // ReadFile reads from it.
        Door.DataPath = Dir();
        // Runs last so the database is written under the data path set just above.
        ResetDatabase();
    }
    // One booth of another caller's in the files and in memory; the caller voted in it.
    void ResetDatabase() {
        // Removing all five files clears whatever an earlier case saved or logged, including the
        // log, so a case sees only its own entries; removing a file that does not exist is not an
        // error.
        for (const char* ext : {".IDX", ".ASR", ".USR", ".CMT", ".LOG"})
            std::filesystem::remove(PathOf(std::string("VADEVOZ") + ext));
        // The table and count are cleared before AddBooth so "Old" takes position 1 and a booth
        // created afterwards goes to position 2, the record SavedBooth reads.
        Votes.BoothTable = {};
        Votes.BoothCount = 0;
        AddBooth(test::MakeBooth("Old", 0), test::MakeAnswers("Kept", 3));
        WriteFile("VADEVOZ.CMT", test::MakeComment(1, "Bob", "A comment"));
        Votes.CurrentUser = test::MakeUser("Anna Caller", "", {{1, 1}});
        // The user file is written from the same record as Votes.CurrentUser, so disk and memory
        // agree before the dialogue starts.
        WriteFile("VADEVOZ.USR", test::UserBytes({Votes.CurrentUser}));
    }
    // Every file of the door directory, by name.
    std::map<std::string, std::string> Files() const {
        // The map is keyed and sorted by file name, so comparing two snapshots catches a file that
        // was added, removed or changed.
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(Dir()))
            files[e.path().filename().string()] = ReadFile(e.path().filename().string());
        return files;
    }
    // Runs the dialogue on the queued keys; true when it returned with every key used.
    ::testing::AssertionResult Create(const std::string& keys) {
        Port().Receive(keys);
        // An exit code of -1 means CreateBooth returned normally; any other code means it ended
        // the program, and that is reported as a failure.
        const int code = ExitCodeOf([] { CreateBooth(); });
        if (code != -1) return ::testing::AssertionFailure() << "program ended with " << code;
        // Leftover keys mean the dialogue asked fewer questions than the case expected, for
        // example a second question line or the added-answers prompt was skipped.
        if (!Port().Incoming.empty())
            return ::testing::AssertionFailure() << Port().Incoming.size() << " keys left";
        return ::testing::AssertionSuccess();
    }
    // The booth and answers saved as record 2.
    BoothRecord SavedBooth() const {
        BoothRecord b;
        const std::string idx = ReadFile("VADEVOZ.IDX");
        // The index must hold exactly two records: the old booth and the new one.
        EXPECT_EQ(idx.size(), 2 * kBoothRecordSize);
        // The guard stops a failed save from slicing past the end of the file; in that case b
        // keeps its default values and the field checks fail instead.
        if (idx.size() >= 2 * kBoothRecordSize)
            DecodeBooth(std::string_view(idx).substr(kBoothRecordSize), b);
        return b;
    }
    AnswerRecord SavedAnswers(const BoothRecord& b) const {
        AnswerRecord a;
        const std::string asr = ReadFile("VADEVOZ.ASR");
        // AnswerSlot counts from 1: slot 1 starts at byte 0, slot 2 at kAnswerRecordSize. The
        // offset is used only when the slot is at least 1 and a whole record fits.
        const std::size_t at = (b.AnswerSlot - 1u) * kAnswerRecordSize;
        EXPECT_GE(b.AnswerSlot, 1);
        if (b.AnswerSlot >= 1 && asr.size() >= at + kAnswerRecordSize)
            DecodeAnswers(std::string_view(asr).substr(at), a);
        return a;
    }
    // Drops trailing spaces so expected rows can leave out the blank rest of the screen line.
    static std::string Row(int row) {
        std::string s = Screen().RowText(row);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
};

TEST_F(CreateBoothTest, FrameIsDrawnAroundTheDialogue) {
    DrawCreationFrame();
    // The top border and the bottom border are each 65 cells wide, from column 7 to column 71. The
    // top is 4 cells for the corner, line, tee and space, 18 for the title, 2 for the closing tee,
    // 40 lines and 1 corner. The bottom is 2 corners around 63 lines. The _cp literals give the
    // single-byte characters that the screen cells hold.
    const std::string top = std::string("┌─┤ "_cp) + "Create A New Booth" + std::string(" ├"_cp) +
                            std::string(40, "─"_cp[0]) + std::string("┐"_cp);
    EXPECT_EQ(Row(13), std::string(7, ' ') + top);
    for (int row = 14; row <= 20; ++row) {
        EXPECT_EQ(Screen().RowText(row)[7], "│"_cp[0]) << row;
        EXPECT_EQ(Screen().RowText(row)[71], "│"_cp[0]) << row;
    }
    EXPECT_EQ(Row(21), std::string(7, ' ') + std::string("└"_cp) + std::string(63, "─"_cp[0]) +
                           std::string("┘"_cp));
}

TEST_F(CreateBoothTest, ConfirmedBoothIsSavedAndLogged) {
    const std::string before = ReadFile("VADEVOZ.ASR");
    // Keys are typed in this order: the title, the question, three answers, an empty answer that
    // ends the list, then the yes/no answers. The typed "pets" and "cat" come back with a capital
    // first letter.
    ASSERT_TRUE(Create("pets\rwhich pet is best?\rcat\rdog\rbird\r\rY\r"));
    ASSERT_EQ(Votes.BoothCount, 2);
    const BoothRecord b = SavedBooth();
    EXPECT_EQ(b.Title, "Pets");
    EXPECT_EQ(b.Question1, "Which pet is best?");
    EXPECT_TRUE(b.Question2.empty());
    EXPECT_EQ(b.Creator, "Anna Caller");
    EXPECT_EQ(b.Created, DayNumberOfDate(2026, 12, 12));
    // The only bit set is the added-answers bit, which comes from the Y typed after the list
    // ended.
    EXPECT_EQ(b.Options, 1 << kAnswersOpen);
    EXPECT_EQ(b.VotesPerCaller, 0);
    const AnswerRecord a = SavedAnswers(b);
    EXPECT_EQ(a.AnswerCount, 3);
    EXPECT_EQ(a.Answer[1], "Cat");
    EXPECT_EQ(a.Answer[2], "Dog");
    EXPECT_EQ(a.Answer[3], "Bird");
    EXPECT_EQ(a.Tally[1] + a.Tally[2] + a.Tally[3], 0);
    // The first booth's answers are untouched; the creator has not voted in the new booth.
    EXPECT_EQ(ReadFile("VADEVOZ.ASR").substr(0, kAnswerRecordSize), before);
    // Creating a booth records no vote for its creator.
    EXPECT_EQ(Votes.CurrentUser.Voted[2], 0);
    const std::string log = Log();
    // The log entry puts each part on its own line after "\r\n": the question after one space of
    // indent, and each answer after two.
    for (const char* line : {"Anna Caller created the booth \"Pets\".", "\r\n Question: Which pet",
                             "\r\n Answers:\r\n  Cat\r\n  Dog\r\n  Bird\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The question gets a second line only when the first one reaches 36 characters. Typing past 48
// characters moves the unfinished word onto the second line. Only the first line is capitalised.
TEST_F(CreateBoothTest, QuestionLinesAndCapitals) {
    // Nine "word " pieces make 45 characters. As "carry on" is typed, the partial word passes 48
    // characters and is moved down, so the first line keeps 44 characters with no trailing space
    // and the second line reads "carry on". No Enter is typed between the two lines.
    const std::string nine = "word word word word word word word word word "; // 45
    struct Case {
        const char* Name;
        std::string Keys; // the question's keys
        std::string Question1, Question2;
    } cases[] = {
        {"36 characters offer a second line", std::string(35, 'q') + "r\rsecond part\r",
         "Q" + std::string(34, 'q') + "r", "second part"},
        {"35 characters do not", std::string(35, 'q') + "\r", "Q" + std::string(34, 'q'), ""},
        {"typing past 48 characters carries the word", nine + "carry on\r",
         "W" + nine.substr(1, 43), "carry on"},
        {"an empty second line", std::string(40, 'x') + "\r\r", "X" + std::string(39, 'x'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetDatabase();
        // A second line offered where none is due would take "one" and shift the answers.
        ASSERT_TRUE(Create("title\r" + c.Keys + "one\rtwo\r\rN\rY"));
        const BoothRecord b = SavedBooth();
        EXPECT_EQ(b.Title, "Title");
        EXPECT_EQ(b.Question1, c.Question1);
        EXPECT_EQ(b.Question2, c.Question2);
        // All cases answer N to the added-answers question, so no option bit is set.
        EXPECT_EQ(b.Options, 0);
        const AnswerRecord a = SavedAnswers(b);
        EXPECT_EQ(a.AnswerCount, 2);
        EXPECT_EQ(a.Answer[1], "One");
        EXPECT_EQ(a.Answer[2], "Two");
    }
}

// The answer list ends in two ways: an empty answer, or a full list of 18. Only the empty answer
// leads to the added-answers question.
TEST_F(CreateBoothTest, AnswerListEnds) {
    std::string eighteen;
    for (int n = 1; n <= 18; ++n)
        eighteen += "a" + std::to_string(n) + "\r";
    struct Case {
        const char* Name;
        std::string Keys; // answers, the added-answers question, the confirmation
        int Count;
        bool Open;
    } cases[] = {
        // An added-answers question here would take the "Y" and leave the confirmation waiting.
        {"18 answers end the list and close it", eighteen + "Y", 18, false},
        {"an empty third answer", "one\rtwo\r\rY\r", 2, true},
        {"added answers refused", "one\rtwo\rthree\r\rN\rY", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetDatabase();
        ASSERT_TRUE(Create("t\rq\r" + c.Keys));
        const BoothRecord b = SavedBooth();
        EXPECT_EQ(TestFlagBit(b.Options, kAnswersOpen), c.Open);
        const AnswerRecord a = SavedAnswers(b);
        ASSERT_EQ(a.AnswerCount, c.Count);
        // The first answer's capital, "A" from "a1" or "O" from "one", shows that the answers were
        // stored in the order they were typed.
        EXPECT_EQ(a.Answer[1].View().substr(0, 1), c.Count == 18 ? "A" : "O");
        if (c.Count == 18) {
            EXPECT_EQ(a.Answer[18], "A18");
        }
    }
}

TEST_F(CreateBoothTest, AnonymityAndVotesPerCaller) {
    // Both settings are on, so the anonymity and several-votes questions are asked after the save
    // is confirmed.
    Cfg.AnonymousBoothsAllowed = true;
    Cfg.SeveralVotesAllowed = true;
    struct Case {
        const char* Name;
        std::string Keys; // after the confirmation: anonymity, several votes, the count
        bool Anonymous;
        int Votes;
    } cases[] = {
        {"Enter takes the offered 3", "YY\r", true, 3},
        {"a digit sets the count", "NY5", false, 5},
        {"other keys are ignored", "NYx96", false, 6},
        {"ESC keeps one vote", "NY" + kEsc, false, 0},
        {"no several votes", "NN", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetDatabase();
        ASSERT_TRUE(Create("t\rq\ra\rb\r\rY\r" + c.Keys));
        const BoothRecord b = SavedBooth();
        EXPECT_EQ(TestFlagBit(b.Options, kAnonymousCreator), c.Anonymous);
        EXPECT_EQ(b.VotesPerCaller, c.Votes);
    }
}

TEST_F(CreateBoothTest, EveryWayOutBeforeTheConfirmationLeavesTheFilesAsTheyWere) {
    std::string six;
    for (int n = 1; n <= 6; ++n)
        six += "a" + std::to_string(n) + "\r";
    struct Case {
        const char* Name;
        std::string Keys;
    } cases[] = {
        {"ESC at the title", kEsc},
        {"empty title", "\r"},
        {"ESC at the question", "t\r" + kEsc},
        {"empty question", "t\r\r"},
        {"ESC at the second question line", "t\r" + std::string(40, 'q') + "\r" + kEsc},
        {"ESC at the first answer", "t\rq\r" + kEsc},
        {"empty first answer", "t\rq\r\r"},
        {"empty second answer", "t\rq\ra\r\r"},
        {"ESC at the seventh answer", "t\rq\r" + six + kEsc},
        {"No to the confirmation", "t\rq\ra\rb\r\rYNN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetDatabase();
        // The snapshot is taken after ResetDatabase, so an abandoned dialogue must leave every
        // byte of every file unchanged.
        const auto before = Files();
        // Keys typed during the notice are dropped with it.
        ASSERT_TRUE(Create(c.Keys + "zz"));
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(Votes.BoothCount, 1);
        // Slot 2 is compared through EncodeBooth against a default record, so every stored field
        // is checked, not just the count.
        EXPECT_EQ(EncodeBooth(Votes.BoothTable[2]), EncodeBooth(BoothRecord{}));
        // The abandon notice replaces the frame title on row 13.
        EXPECT_NE(Row(13).find(std::string("┤ "_cp) + "Booth Abandoned" + std::string(" ├"_cp)),
                  std::string::npos);
    }
}

// With no input waiting, the abandon notice pauses for about 0.6 s. With keys waiting, it returns
// almost at once and drains them; that draining is why Create's "zz" never counts as left over.
TEST_F(CreateBoothTest, AbandonNoticeWaitsUpTo600Milliseconds) {
    double start = ClockSeconds();
    AbandonBoothCreation();
    EXPECT_NEAR(ClockSeconds() - start, 0.6, 0.05);
    Port().Receive("abc");
    start = ClockSeconds();
    AbandonBoothCreation();
    EXPECT_LT(ClockSeconds() - start, 0.05);
    EXPECT_TRUE(Port().Incoming.empty());
}

TEST_F(CreateBoothTest, FullBoothTableRefusesAtOnce) {
    // Booth 1 already exists from ResetDatabase, so filling positions 2 to kMaxBooths makes the
    // table full.
    for (int n = 2; n <= kMaxBooths; ++n)
        Votes.BoothTable[static_cast<std::size_t>(n)] = test::MakeBooth("B" + std::to_string(n), 0);
    Votes.BoothCount = kMaxBooths;
    const auto before = Files();
    // One key for the pause; the title must not be asked for.
    ASSERT_TRUE(Create("t"));
    EXPECT_EQ(Votes.BoothCount, kMaxBooths);
    EXPECT_EQ(Files(), before);
    EXPECT_NE(Port().Sent.find("Already 96 booths."), std::string::npos);
    // The title prompt is never sent, so the refusal comes before any question.
    EXPECT_EQ(Port().Sent.find("Title :"), std::string::npos);
}

} // namespace
} // namespace zv
