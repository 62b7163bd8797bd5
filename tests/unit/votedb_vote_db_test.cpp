// The vote database operations on real files in a temporary door directory.
#include "votedb/vote_db.h"

#include "config/drop_files.h"
#include "door/init_exit.h"
#include "door/run_error.h"
#include "test_support.h"
#include "votedb/journal.h"
#include "votedb_files.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zv {
namespace {

using test::AnswerBytes;
using test::BoothBytes;
using test::ExitCodeOf;
using test::MakeAnswers;
using test::MakeBooth;
using test::MakeComment;
using test::MakeUser;
using test::ReadAnswers;
using test::ReadBooths;
using test::ReadUsers;
using test::UserBytes;

class VoteDbTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
    }
    // Writes the four files and loads the booths as start-up does.
    void Database(const std::vector<BoothRecord>& booths, const std::vector<AnswerRecord>& answers,
                  const std::vector<UserRecord>& users, const std::string& comments) {
        WriteFile("VADEVOZ.IDX", BoothBytes(booths));
        WriteFile("VADEVOZ.ASR", AnswerBytes(answers));
        WriteFile("VADEVOZ.USR", UserBytes(users));
        WriteFile("VADEVOZ.CMT", comments);
        LoadBooths();
        FindUser();
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (const auto& b : ReadBooths(ReadFile("VADEVOZ.IDX")))
            out.push_back(b.Title.Str());
        return out;
    }
    // The first answer of each answer record, which the tests use as its tag.
    std::vector<std::string> AnswerTags() const {
        std::vector<std::string> out;
        for (const auto& a : ReadAnswers(ReadFile("VADEVOZ.ASR")))
            out.push_back(a.Answer[1].Str());
        return out;
    }
};

TEST_F(VoteDbTest, DeletingTheOnlyBoothEmptiesEverything) {
    Database({MakeBooth("Only", 1)}, {MakeAnswers("A")},
             {MakeUser("John Smith", "", {{1, 2}}), MakeUser("Ann Lee", "", {{1, 1}})},
             MakeComment(1, "Ann Lee", "hi") + MakeComment(1, "John Smith", "yo"));
    DeleteBooth(1);
    EXPECT_EQ(Votes.BoothCount, 0);
    EXPECT_EQ(ReadFile("VADEVOZ.IDX"), "");
    EXPECT_EQ(ReadFile("VADEVOZ.ASR"), "");
    EXPECT_EQ(ReadFile("VADEVOZ.CMT"), "");
    for (const auto& u : ReadUsers(ReadFile("VADEVOZ.USR")))
        EXPECT_EQ(u.Voted[1], 0);
    EXPECT_EQ(Votes.CurrentUser.Voted[1], 0);
}

// Booth 2 of 3 is deleted; either it owns the last answer record, or booth 3 does.
TEST_F(VoteDbTest, DeletingAMiddleBoothKeepsTheAnswerFileDense) {
    struct Case {
        const char* Name;
        std::uint8_t Slot2, Slot3;
        std::vector<std::string> TagsAfter;
        std::uint8_t NewSlotOfPosition2;
    };
    const Case cases[] = {
        // Answer records in slot order: booth 1, booth 3, booth 2 (the last).
        {"hole is last", 3, 2, {"one", "three"}, 2},
        // Booth 3 owns the last record: it moves into booth 2's slot.
        {"last moves into hole", 2, 3, {"one", "three"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::ResetAllState();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
        std::vector<AnswerRecord> answers(3);
        answers[0] = MakeAnswers("one");
        answers[c.Slot2 - 1] = MakeAnswers("two");
        answers[c.Slot3 - 1] = MakeAnswers("three");
        Database({MakeBooth("B1", 1), MakeBooth("B2", c.Slot2), MakeBooth("B3", c.Slot3)}, answers,
                 {}, "");
        DeleteBooth(2);
        EXPECT_EQ(AnswerTags(), c.TagsAfter);
        EXPECT_EQ(Titles(), (std::vector<std::string>{"B1", "B3"}));
        EXPECT_EQ(Votes.BoothTable[2].AnswerSlot, c.NewSlotOfPosition2);
        EXPECT_EQ(ReadBooths(ReadFile("VADEVOZ.IDX"))[1].AnswerSlot, c.NewSlotOfPosition2);
        // The booth now at position 2 still finds its own answers.
        LoadAnswers(2);
        EXPECT_EQ(Votes.CurrentAnswers.Answer[1].View(), "three");
    }
}

TEST_F(VoteDbTest, DeletingShiftsVotedEntriesAndLeavesTheRestOfEachRecord) {
    std::vector<BoothRecord> booths;
    std::vector<AnswerRecord> answers;
    for (int i = 1; i <= 96; ++i) {
        booths.push_back(MakeBooth("B" + std::to_string(i), static_cast<std::uint8_t>(i)));
        answers.push_back(MakeAnswers("a" + std::to_string(i)));
    }
    UserRecord other = MakeUser("Ann Lee", "Annie");
    for (int n = 1; n <= 100; ++n)
        other.Voted[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(n);
    // Bytes after the alias's length belong to nobody but must survive the rewrite.
    other.Alias.Raw[10] = 'Q';
    UserRecord me = MakeUser("John Smith", "", {{5, 1}, {6, 2}, {96, 3}, {97, 7}});
    Database(booths, answers, {other, me}, "");
    const std::string before = ReadFile("VADEVOZ.USR");

    DeleteBooth(5);

    auto users = ReadUsers(ReadFile("VADEVOZ.USR"));
    ASSERT_EQ(users.size(), 2u);
    for (int m = 1; m <= 4; ++m)
        EXPECT_EQ(users[0].Voted[static_cast<std::size_t>(m)], m);
    for (int m = 5; m <= 95; ++m)
        EXPECT_EQ(users[0].Voted[static_cast<std::size_t>(m)], m + 1);
    EXPECT_EQ(users[0].Voted[96], 0);
    for (int m = 97; m <= 100; ++m)
        EXPECT_EQ(users[0].Voted[static_cast<std::size_t>(m)], m);
    // Only the Voted bytes changed.
    const std::string after = ReadFile("VADEVOZ.USR");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        std::size_t off = i % kUserRecordSize;
        if (off < 62 || off > 161) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    // The caller in memory gets the same shift.
    EXPECT_EQ(Votes.CurrentUser.Voted[5], 2);
    EXPECT_EQ(Votes.CurrentUser.Voted[95], 3);
    EXPECT_EQ(Votes.CurrentUser.Voted[96], 0);
    EXPECT_EQ(Votes.CurrentUser.Voted[97], 7);
}

TEST_F(VoteDbTest, DeletingCompactsTheCommentFile) {
    const std::string c1 = MakeComment(1, "A", "first");
    const std::string c4 = MakeComment(4, "B", "fourth, becomes third");
    const std::string c3 = MakeComment(3, "C", "goes with its booth");
    const std::string del = MakeComment(2, "D", "marked deleted", 1);
    Database({MakeBooth("B1", 1), MakeBooth("B2", 2), MakeBooth("B3", 3), MakeBooth("B4", 4)},
             {MakeAnswers("1"), MakeAnswers("2"), MakeAnswers("3"), MakeAnswers("4")}, {},
             c1 + c3 + del + c4 + c3);
    DeleteBooth(3);
    std::string c4Lowered = c4;
    c4Lowered[0] = 3;
    EXPECT_EQ(ReadFile("VADEVOZ.CMT"), c1 + c4Lowered); // ends right after the last kept entry
}

TEST_F(VoteDbTest, DeletingWithDamagedAnswerSlots) {
    // No booth owns the last record: the last position is given the hole, as written.
    Database({MakeBooth("B1", 1), MakeBooth("B2", 2), MakeBooth("B3", 2)},
             {MakeAnswers("one"), MakeAnswers("two"), MakeAnswers("orphan")}, {}, "");
    DeleteBooth(1);
    EXPECT_EQ(AnswerTags(), (std::vector<std::string>{"orphan", "two"}));
    EXPECT_EQ(Votes.BoothTable[2].AnswerSlot, 1);

    // A slot past the end of the file: nothing in the answer file is moved or lost.
    test::ResetAllState();
    Door.DataPath = Dir();
    Caller.UserName = "John Smith";
    Database({MakeBooth("B1", 1), MakeBooth("B2", 9)}, {MakeAnswers("one")}, {}, "");
    DeleteBooth(2);
    EXPECT_EQ(AnswerTags(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"B1"}));
}

TEST_F(VoteDbTest, AddBoothAppendsANewBoothEvenOneAlikeAndAVoteWritesItsSlot) {
    Database({MakeBooth("B1", 1), MakeBooth("B2", 2)}, {MakeAnswers("one"), MakeAnswers("two")}, {},
             "");
    const ChangeOutcome added = AddBooth(MakeBooth("New", 0), MakeAnswers("new"));
    EXPECT_TRUE(added.Done());
    EXPECT_EQ(added.Position, 3);
    EXPECT_EQ(Votes.BoothTable[3].AnswerSlot, 3);
    EXPECT_EQ(AnswerTags(), (std::vector<std::string>{"one", "two", "new"}));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"B1", "B2", "New"}));
    // The same booth again is a second booth, not the first one's answers.
    EXPECT_EQ(AddBooth(MakeBooth("New", 0), MakeAnswers("again")).Position, 4);
    EXPECT_EQ(AnswerTags(), (std::vector<std::string>{"one", "two", "new", "again"}));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"B1", "B2", "New", "New"}));

    LoadAnswers(1);
    Votes.CurrentAnswers.Tally[1] = 5;
    EXPECT_TRUE(CastVote(1, Votes.CurrentAnswers, 1).Done());
    EXPECT_EQ(Votes.BoothTable[1].AnswerSlot, 1);
    EXPECT_EQ(AnswerTags(), (std::vector<std::string>{"one", "two", "new", "again"}));
    EXPECT_EQ(ReadAnswers(ReadFile("VADEVOZ.ASR"))[0].Tally[1], 5);
}

TEST_F(VoteDbTest, IsNameFree) {
    Database({}, {}, {MakeUser("Ann Lee", "Annie"), MakeUser("John Smith", "Johnny")}, "");
    const struct {
        const char* Name;
        bool Free;
    } cases[] = {
        {"", false},          {"Ann Lee", false}, {"Annie", false},
        {"John Smith", true}, {"Johnny", true},   {"annie", true}, // exact, case-sensitive
        {"Nobody", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNameFree(c.Name), c.Free) << c.Name;
}

TEST_F(VoteDbTest, FindUser) {
    Database({}, {}, {MakeUser("Ann Lee", "A", {{1, 4}}), MakeUser("John Smith", "J", {{2, 1}})},
             "");
    EXPECT_EQ(Votes.UserSlot, 2);
    EXPECT_EQ(Votes.CurrentUser.Voted[2], 1);

    // A new caller: a zero record with only the name, after the last record; nothing on disk.
    const std::string before = ReadFile("VADEVOZ.USR");
    Caller.UserName = "New Caller";
    FindUser();
    EXPECT_EQ(Votes.UserSlot, 3);
    UserRecord expected;
    expected.RealName = "New Caller";
    EXPECT_EQ(EncodeUser(Votes.CurrentUser), EncodeUser(expected));
    EXPECT_EQ(ReadFile("VADEVOZ.USR"), before);
    EXPECT_TRUE(StoreLanguage("").Done());
    EXPECT_EQ(ReadUsers(ReadFile("VADEVOZ.USR")).size(), 3u);

    // A name longer than a record holds finds its own record again on the next call.
    Caller.UserName = std::string(32, 'L');
    FindUser();
    EXPECT_TRUE(StoreLanguage("").Done());
    FindUser();
    EXPECT_EQ(Votes.UserSlot, 4);
    EXPECT_EQ(ReadUsers(ReadFile("VADEVOZ.USR")).size(), 4u);
}

TEST_F(VoteDbTest, FullCallerFileLeavesANewCallerWithoutASlot) {
    std::vector<UserRecord> users;
    for (int i = 0; i < 255; ++i)
        users.push_back(MakeUser("Caller " + std::to_string(i), ""));
    Database({}, {}, users, "");
    EXPECT_EQ(Votes.UserSlot, 0);
    EXPECT_EQ(StoreLanguage("").Result, ChangeResult::CallerFileFull);
    EXPECT_EQ(ReadFile("VADEVOZ.USR").size(), 255 * kUserRecordSize);
    Caller.UserName = "Caller 254";
    FindUser();
    EXPECT_EQ(Votes.UserSlot, 255);
}

TEST_F(VoteDbTest, DamagedIndexIsReadAsFarAsItIsSound) {
    // Missing files are created empty.
    LoadBooths();
    FindUser();
    EnsureCommentFile();
    EXPECT_EQ(Votes.BoothCount, 0);
    for (const char* f : {"VADEVOZ.IDX", "VADEVOZ.USR", "VADEVOZ.CMT"})
        EXPECT_TRUE(Exists(f)) << f;

    // A partial record at the end is not a booth.
    WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("B1", 1)}) + "partial");
    LoadBooths();
    EXPECT_EQ(Votes.BoothCount, 1);

    // More than 96 records: the first 96 (not the count cut to 8 bits).
    std::vector<BoothRecord> many;
    for (int i = 1; i <= 300; ++i)
        many.push_back(MakeBooth("B" + std::to_string(i), 1));
    WriteFile("VADEVOZ.IDX", BoothBytes(many));
    LoadBooths();
    EXPECT_EQ(Votes.BoothCount, 96);
    EXPECT_EQ(Votes.BoothTable[96].Title.View(), "B96");
}

TEST_F(VoteDbTest, LoadAnswers) {
    Database({MakeBooth("B1", 2), MakeBooth("B2", 0), MakeBooth("B3", 5)},
             {MakeAnswers("x"), MakeAnswers("mine", 9)}, {}, "");
    LoadAnswers(1);
    EXPECT_EQ(Votes.CurrentAnswers.Answer[1].View(), "mine");
    EXPECT_EQ(Votes.CurrentAnswers.Tally[1], 9);
    // No slot assigned yet: no answers.
    LoadAnswers(2);
    EXPECT_EQ(Votes.CurrentAnswers.AnswerCount, 0);
    // A slot past the end of the file is a disk read error.
    EXPECT_EQ(ExitCodeOf([] { LoadAnswers(3); }), 0);
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("Runtime error #100 "), std::string::npos);
}

TEST_F(VoteDbTest, DataFileNameFindsAFileInAnyCase) {
    WriteFile("vadevoz.idx", BoothBytes({MakeBooth("Lower", 1)}));
    EXPECT_EQ(DataFileName(".IDX"), Dir() + "vadevoz.idx");
    LoadBooths();
    EXPECT_EQ(Votes.BoothCount, 1);
    EXPECT_EQ(DataFileName(".CMT"), Dir() + "VADEVOZ.CMT");
}

} // namespace
} // namespace zv

namespace zv {
namespace {

// A comment that does not fit on the disk leaves the comment file as it was; with room again
// the same comment goes in whole.
TEST_F(VoteDbTest, ACommentIsAppendedWholeOrNotAtAll) {
    Database({MakeBooth("B1", 1)}, {MakeAnswers("one")}, {}, MakeComment(1, "Ann Lee", "first"));
    const std::string before = ReadFile("VADEVOZ.CMT");
    const CommentRecord c = test::MakeCommentRecord(1, "John Smith", "John", "second");
    const int status = test::RunForked([&] {
        // The file may grow by 30 bytes: the header and text take more.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlim_t room = before.size() + 30;
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(ExitCodeOf([&] { AppendComment(1, c); }) == -1 ? 99 : 3);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write failure ends in the run-time error";
    EXPECT_EQ(ReadFile("VADEVOZ.CMT"), before);

    const ChangeOutcome stored = AppendComment(1, c);
    EXPECT_TRUE(stored.Done());
    EXPECT_EQ(ReadFile("VADEVOZ.CMT"), before + EncodeComment(c));
    EXPECT_EQ(AppendComment(1, c).Result, ChangeResult::AlreadyCommented);
}

TEST_F(VoteDbTest, AnEntryTornAtTheEndOfTheCommentFileIsCutOffByTheRecoveryAtStart) {
    const std::string whole = MakeComment(1, "Ann Lee", "first") + MakeComment(2, "Bob Ray", "two");
    const std::string entry = MakeComment(1, "John Smith", "torn entry");
    const struct {
        const char* Name;
        std::string Tail;
        bool Cut;
    } cases[] = {
        {"nothing torn", "", false},
        {"a header cut short", entry.substr(0, 40), true},
        {"text cut short", entry.substr(0, entry.size() - 3), true},
        {"damage longer than any one entry stays for the repair tool", std::string(500, 'x'),
         false},
        {"a damaged header with whole entries behind it stays for the repair tool",
         std::string("\x00\xff\x13"
                     "damaged",
                     10) +
             MakeComment(1, "Bob Ray", "second"),
         false},
        {"a booth number no comment has is damage", "\xc8" + entry.substr(1, 60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartFreshDoor();
        WriteFile("VADEVOZ.CMT", whole + c.Tail);
        RecoverDatabase();
        EXPECT_EQ(ReadFile("VADEVOZ.CMT"), c.Cut ? whole : whole + c.Tail);
        const bool logged =
            Exists("VADEVOZ.LOG") &&
            ReadFile("VADEVOZ.LOG").find("Torn comment cut off") != std::string::npos;
        EXPECT_EQ(logged, c.Cut);
        // A comment goes in only behind whole entries.
        EXPECT_EQ(AppendComment(1, test::MakeCommentRecord(1, "Sue Lin", "Sue", "new")).Result,
                  c.Cut || c.Tail.empty() ? ChangeResult::Done : ChangeResult::CommentFileDamaged);
    }
}

} // namespace
} // namespace zv
