// Multi-node mode on real files: another node (a forked copy of the session) changes the
// database between this session's reading and its change; the change then applies to what
// the files hold, finds its booth wherever it stands, or is refused whole.
#include "votedb/vote_db.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "platform/locks.h"
#include "test_support.h"
#include "votedb/db_report.h"
#include "votedb/journal.h"
#include "votedb_files.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace zv {
namespace {

using test::AnswerBytes;
using test::BoothBytes;
using test::MakeAnswerRecord;
using test::MakeAnswers;
using test::MakeBooth;
using test::MakeUser;
using test::ReadAnswers;
using test::ReadBooths;
using test::ReadUsers;
using test::UserBytes;

// Fixture for multi-node tests on real files: every test starts with two booths, "One" and "Two",
// whose answer records hold "A1" and "A2", one stored caller, Ann Lee, an empty comment file, and
// the session started as John Smith.
class MultiNodeTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        // The data path and the multi-node flag are set before the files are written and before
        // Start reads them, so this session and any forked node work on the same directory.
        Door.DataPath = Dir();
        Cfg.MultiNode = true;
        WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("One", 1), MakeBooth("Two", 2)}));
        WriteFile("VADEVOZ.ASR", AnswerBytes({MakeAnswers("A1"), MakeAnswers("A2")}));
        WriteFile("VADEVOZ.USR", UserBytes({MakeUser("Ann Lee", "Annie")}));
        WriteFile("VADEVOZ.CMT", "");
        Start("John Smith");
    }
    // Switches the session to another caller: the name is set first, then the user is looked up
    // and the booth index loaded, so a forked node or a later case can act as Bob, Sam or John on
    // the same files.
    static void Start(const std::string& name) {
        Caller.UserName = name;
        FindUser();
        LoadBooths();
    }
    // Runs what another node does, in a process of its own, to its end.
    static void OtherNode(const std::function<void()>& work) {
        // An ASSERT inside this void helper returns only from the helper, so a failed or crashed
        // node is reported while the test goes on; the node must exit normally with status 0.
        const int status = test::RunForked(work);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Raises the chosen answer's tally in the session's loaded record before casting, as a
    // caller's choice does; for example after LoadAnswers(2), Vote(2, 1) passes booth 2's record
    // with Tally[1] one higher than loaded.
    static ChangeOutcome Vote(std::uint8_t booth, std::uint8_t answer) {
        ++Votes.CurrentAnswers.Tally[answer];
        return CastVote(booth, Votes.CurrentAnswers, answer);
    }
    // CheckDatabase returns a list of problem strings for the files read back, and the test
    // requires that list to be empty.
    void ExpectConsistent() const {
        EXPECT_EQ(CheckDatabase(ReadDatabaseFiles(Dir(), "VADEVOZ")), std::vector<std::string>{});
    }
};

TEST_F(MultiNodeTest, AVoteAddsToTheTallyOnDiskAndFollowsItsBooth) {
    LoadAnswers(2);
    OtherNode([] {
        Start("Bob Ray");
        LoadAnswers(2);
        Vote(2, 1); // a vote in the same booth
        Start("Sam Sysop");
        DeleteBooth(1); // booth 2 becomes booth 1, its answers move to slot 1
    });
    // This session still holds booth 2 at position 2 with a tally of 0 loaded, while the files
    // hold Bob's vote and only one booth; the change finds the booth at position 1 and adds to the
    // file's tally of 1, giving 2, instead of writing its own count of 1.
    const ChangeOutcome voted = Vote(2, 1);
    EXPECT_TRUE(voted.Done());
    EXPECT_EQ(voted.Position, 1);
    auto booths = ReadBooths(ReadFile("VADEVOZ.IDX"));
    ASSERT_EQ(booths.size(), 1u);
    auto answers = ReadAnswers(ReadFile("VADEVOZ.ASR"));
    EXPECT_EQ(answers[0].Answer[1].Str(), "A2");
    EXPECT_EQ(answers[0].Tally[1], 2) << "both votes counted";
    auto users = ReadUsers(ReadFile("VADEVOZ.USR"));
    ASSERT_EQ(users.size(), 3u) << "Ann, Bob and John, one record each";
    EXPECT_EQ(users[2].RealName.Str(), "John Smith");
    EXPECT_EQ(users[2].Voted[1], 1) << "the entry at the booth's new position";
    EXPECT_EQ(users[2].Voted[2], 0);
    EXPECT_EQ(Votes.BoothCount, 1) << "the session reads the index again after its change";
    ExpectConsistent();
}

TEST_F(MultiNodeTest, AnswersAreReadWhereAnotherNodesDeletionMovedThem) {
    // Booth 2's answer record moves into booth 1's slot, past the end of the file as this
    // session's index knows it.
    OtherNode([] {
        Start("Sam Sysop");
        DeleteBooth(1);
    });
    // LoadAnswers(2) runs after the deletion with the session's index still listing two booths, so
    // the record has to be found where the deletion moved it, slot 1, and its first answer reads
    // A2.
    LoadAnswers(2);
    EXPECT_EQ(Votes.CurrentAnswers.Answer[1].Str(), "A2");
    EXPECT_TRUE(Vote(2, 1).Done());
    EXPECT_EQ(ReadAnswers(ReadFile("VADEVOZ.ASR"))[0].Tally[1], 1);
    ExpectConsistent();
}

TEST_F(MultiNodeTest, AddedAnswersOfTwoNodesBothStay) {
    // Both sessions start from booth 1's record with two answers, and each adds its own answer as
    // number 3; Bob's vote is written first, so his text keeps 3 and John's is appended as 4, with
    // John's tally and Voted entry following it there.
    LoadAnswers(1);
    Votes.CurrentAnswers.AnswerCount = 3;
    Votes.CurrentAnswers.Answer[3] = "Mine";
    OtherNode([] {
        Start("Bob Ray");
        LoadAnswers(1);
        Votes.CurrentAnswers.AnswerCount = 3;
        Votes.CurrentAnswers.Answer[3] = "Bob's";
        Vote(1, 3);
    });
    Vote(1, 3);
    auto a = ReadAnswers(ReadFile("VADEVOZ.ASR"))[0];
    ASSERT_EQ(a.AnswerCount, 4);
    EXPECT_EQ(a.Answer[3].Str(), "Bob's");
    EXPECT_EQ(a.Answer[4].Str(), "Mine");
    EXPECT_EQ(a.Tally[3], 1);
    EXPECT_EQ(a.Tally[4], 1);
    EXPECT_EQ(ReadUsers(ReadFile("VADEVOZ.USR")).back().Voted[1], 4) << "the answer's new place";
    ExpectConsistent();
}

TEST_F(MultiNodeTest, AVoteInABoothDeletedMeanwhileWritesNothing) {
    // The booth is loaded before Sam deletes it; the snapshots are taken after the other node
    // ended, so equal contents afterwards show that the refused vote wrote nothing to the user or
    // answer file.
    LoadAnswers(1);
    OtherNode([] {
        Start("Sam Sysop");
        DeleteBooth(1);
    });
    const std::string usr = ReadFile("VADEVOZ.USR");
    const std::string asr = ReadFile("VADEVOZ.ASR");
    EXPECT_EQ(Vote(1, 2).Result, ChangeResult::BoothGone);
    EXPECT_EQ(ReadFile("VADEVOZ.USR"), usr);
    EXPECT_EQ(ReadFile("VADEVOZ.ASR"), asr);
    ExpectConsistent();
}

TEST_F(MultiNodeTest, TwoCallersCannotBothTakeOneAlias) {
    // Bob takes the alias first; John's attempt must be refused NameTaken, must leave only Ann's
    // and Bob's records on disk, and must leave the session's alias empty.
    OtherNode([] {
        Start("Bob Ray");
        StoreAlias("Star", false);
    });
    EXPECT_EQ(StoreAlias("Star", false).Result, ChangeResult::NameTaken);
    auto users = ReadUsers(ReadFile("VADEVOZ.USR"));
    ASSERT_EQ(users.size(), 2u) << "John's record is not written with the taken alias";
    EXPECT_EQ(users[1].RealName.Str(), "Bob Ray");
    EXPECT_EQ(users[1].Alias.Str(), "Star");
    EXPECT_TRUE(Votes.CurrentUser.Alias.empty());
}

// Each change whose ground another node took meanwhile: refused whole, and the files exactly as
// the other node left them.
TEST_F(MultiNodeTest, ChangesRefusedWhatAnotherNodeDidMeanwhile) {
    // Builds an answer record with 17 answers, one short of the 18 an answer record holds, so
    // Bob's one added answer fills it and John's is refused.
    auto seventeen = [] {
        std::vector<std::pair<std::string, int>> answers;
        for (int k = 1; k <= 17; ++k)
            answers.emplace_back("Answer " + std::to_string(k), 0);
        return MakeAnswerRecord(answers);
    };
    // Works on a copy of the session's answers: it appends one answer with a tally of 1 and votes
    // for it, leaving Votes.CurrentAnswers as loaded.
    auto addAndVote = [](std::uint8_t booth, const char* text) {
        AnswerRecord a = Votes.CurrentAnswers;
        const auto at = static_cast<std::size_t>(++a.AnswerCount);
        a.Answer[at] = text;
        a.Tally[at] = 1;
        return CastVote(booth, a, a.AnswerCount);
    };
    // 254 other callers: John, new, can have the last slot.
    auto oneSlotLeft = [this] {
        // With 254 records on disk, the last slot goes to whichever new caller writes first; in
        // these cases that is Bob on the other node, so John's first write finds the file full.
        std::vector<UserRecord> users;
        for (int i = 0; i < 254; ++i)
            users.push_back(MakeUser("Caller " + std::to_string(i), ""));
        WriteFile("VADEVOZ.USR", UserBytes(users));
        Start("John Smith");
    };
    // Any change of another caller's (a new caller's record, here) raises the change counter.
    const std::function<void()> bobStores = [] {
        Start("Bob Ray");
        StoreLanguage("DEUTSCH");
    };
    const std::function<void()> samDeletesOne = [] {
        Start("Sam Sysop");
        DeleteBooth(1);
    };
    // Adds three to one answer's tally in booth 2, which its case sets to take three votes per
    // caller, so the node's call uses all three and John's further three are refused.
    auto severalVotes = [](std::uint8_t answer) {
        Votes.CurrentAnswers.Tally[answer] += 3;
        return CastVote(2, Votes.CurrentAnswers, 3);
    };
    // Arrange runs in this session before the fork, Other runs in the forked node, and Mine runs
    // back in this session, whose result must equal Expected.
    struct Case {
        const char* Name;
        std::function<void()> Arrange; // this session, before the other node
        std::function<void()> Other;
        std::function<ChangeOutcome()> Mine;
        ChangeResult Expected;
    } cases[] = {
        {"a one-vote booth the caller voted in on another node", [] { LoadAnswers(1); },
         [] {
             Start("John Smith");
             LoadAnswers(1);
             Vote(1, 1);
         },
         [] { return Vote(1, 2); }, ChangeResult::AlreadyVoted},
        {"the last vote of a several-vote booth cast on another node",
         [this] {
             BoothRecord several = MakeBooth("Two", 2);
             several.VotesPerCaller = 3;
             WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("One", 1), several}));
             Start("John Smith");
             LoadAnswers(2);
         },
         [&] {
             Start("John Smith");
             LoadAnswers(2);
             severalVotes(1);
         },
         [&] { return severalVotes(2); }, ChangeResult::AlreadyVoted},
        {"twin booths after a change on another node",
         [this] {
             // After Bob's change the session's positions are no longer trusted, and twins alike
             // in every field cannot be found again, so the vote is refused with BoothsChanged.
             WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("Twin", 1), MakeBooth("Twin", 2)}));
             Start("John Smith");
             LoadAnswers(2);
         },
         bobStores, [] { return Vote(2, 1); }, ChangeResult::BoothsChanged},
        {"a new caller's vote with an added answer once the caller file filled",
         [&] {
             oneSlotLeft();
             LoadAnswers(1);
         },
         bobStores, [&] { return addAndVote(1, "Mine"); }, ChangeResult::CallerFileFull},
        {"an alias once the caller file filled", [&] { oneSlotLeft(); }, bobStores,
         [] { return StoreAlias("Johnny", true); }, ChangeResult::CallerFileFull},
        {"an added answer once another node's filled the booth",
         [&, this] {
             WriteFile("VADEVOZ.ASR", AnswerBytes({seventeen(), MakeAnswers("A2")}));
             Start("John Smith");
             LoadAnswers(1);
         },
         [&] {
             Start("Bob Ray");
             LoadAnswers(1);
             addAndVote(1, "Bob's");
         },
         [&] { return addAndVote(1, "Mine"); }, ChangeResult::AnswersFull},
        {"a second comment of the caller's, the first written on another node", [] {},
         [] {
             Start("John Smith");
             AppendComment(1, test::MakeCommentRecord(1, "John Smith", "John Smith", "one"));
         },
         [] {
             return AppendComment(1, test::MakeCommentRecord(1, "John Smith", "John Smith", "two"));
         },
         ChangeResult::AlreadyCommented},
        {"a deletion of a booth another node deleted", [] {}, samDeletesOne,
         [] { return DeleteBooth(1); }, ChangeResult::BoothGone},
        {"a comment on a booth another node deleted", [] {}, samDeletesOne,
         [] {
             return AppendComment(1, test::MakeCommentRecord(1, "John Smith", "John Smith", "hi"));
         },
         ChangeResult::BoothGone},
        {"a deletion among twin booths after a change on another node",
         [this] {
             WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("Twin", 1), MakeBooth("Twin", 2)}));
             Start("John Smith");
         },
         bobStores, [] { return DeleteBooth(2); }, ChangeResult::BoothsChanged},
        {"a new booth once another node made the 96th",
         [this] {
             // 95 booths leave room for one more; Bob's booth is the 96th, so John's is refused.
             std::vector<BoothRecord> booths;
             std::vector<AnswerRecord> answers;
             for (int n = 1; n <= 95; ++n) {
                 booths.push_back(MakeBooth("B" + std::to_string(n), static_cast<std::uint8_t>(n)));
                 answers.push_back(MakeAnswers("A" + std::to_string(n)));
             }
             WriteFile("VADEVOZ.IDX", BoothBytes(booths));
             WriteFile("VADEVOZ.ASR", AnswerBytes(answers));
             Start("John Smith");
         },
         [] {
             Start("Bob Ray");
             AddBooth(MakeBooth("Bob's", 0), MakeAnswers("Bob"));
         },
         [] { return AddBooth(MakeBooth("Mine", 0), MakeAnswers("Mine")); },
         ChangeResult::NoRoomForBooth},
    };
    // Each case resets the door, arranges, lets the other node run, and then snapshots all four
    // files; because the snapshot follows the other node, equal bytes after Mine show that the
    // refused change wrote nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StartFreshDoor();
        c.Arrange();
        OtherNode(c.Other);
        std::map<std::string, std::string> after;
        for (const char* f : {"VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT"})
            after[f] = ReadFile(f);
        EXPECT_EQ(c.Mine().Result, c.Expected);
        for (const auto& [name, bytes] : after)
            EXPECT_EQ(ReadFile(name), bytes) << name << " written by a refused change";
        ExpectConsistent();
    }
}

TEST_F(MultiNodeTest, ARefusedVoteLeavesTheCallerWithTheVoteStoredOnTheOtherNode) {
    // John votes answer 1 in booth 1 on the other node, then tries answer 2 here: the refusal
    // carries the booth's position for showing results, the session's record takes the stored
    // vote, and the tallies on disk stay at 1 and 0.
    LoadAnswers(1);
    OtherNode([] {
        Start("John Smith");
        LoadAnswers(1);
        Vote(1, 1);
    });
    const ChangeOutcome refused = Vote(1, 2);
    EXPECT_EQ(refused.Position, 1) << "where the results are shown";
    EXPECT_EQ(Votes.CurrentUser.Voted[1], 1);
    EXPECT_EQ(ReadAnswers(ReadFile("VADEVOZ.ASR"))[0].Tally[1], 1);
    EXPECT_EQ(ReadAnswers(ReadFile("VADEVOZ.ASR"))[0].Tally[2], 0);
}

// Booths alike in everything a booth is found by: the position decides while nothing changed.
TEST_F(MultiNodeTest, TwinBoothsAreToldApartByTheirPosition) {
    WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("Twin", 1), MakeBooth("Twin", 2)}));
    Start("John Smith");
    // The vote writes the answers and the caller's record; the index record is the same.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(PathOf("VADEVOZ.IDX"), old);
    std::filesystem::last_write_time(PathOf("VADEVOZ.ASR"), old);
    LoadAnswers(2);
    EXPECT_EQ(Votes.CurrentAnswers.Answer[1].Str(), "A2");
    const ChangeOutcome voted = Vote(2, 1);
    EXPECT_TRUE(voted.Done());
    EXPECT_EQ(voted.Position, 2);
    EXPECT_EQ(std::filesystem::last_write_time(PathOf("VADEVOZ.IDX")), old)
        << "the unchanged index record is not rewritten";
    EXPECT_NE(std::filesystem::last_write_time(PathOf("VADEVOZ.ASR")), old);
    auto answers = ReadAnswers(ReadFile("VADEVOZ.ASR"));
    EXPECT_EQ(answers[0].Tally[1], 0);
    EXPECT_EQ(answers[1].Tally[1], 1);
    EXPECT_EQ(ReadUsers(ReadFile("VADEVOZ.USR")).back().Voted[2], 1);
    EXPECT_EQ(ReadUsers(ReadFile("VADEVOZ.USR")).back().Voted[1], 0);

    // The second twin deleted: the first stays with its answers.
    EXPECT_TRUE(DeleteBooth(2).Done());
    answers = ReadAnswers(ReadFile("VADEVOZ.ASR"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].Answer[1].Str(), "A1");

    // The same booth created twice is two booths.
    EXPECT_EQ(AddBooth(MakeBooth("Twin", 0), MakeAnswers("A3")).Position, 2);
    EXPECT_EQ(AddBooth(MakeBooth("Twin", 0), MakeAnswers("A4")).Position, 3);
    EXPECT_EQ(ReadBooths(ReadFile("VADEVOZ.IDX")).size(), 3u);
    EXPECT_EQ(ReadAnswers(ReadFile("VADEVOZ.ASR")).size(), 3u);
    ExpectConsistent();
}

// A change a killed node left in its journal is finished by the next node's change, and counts
// as a change: positions read before it are not trusted afterwards.
TEST_F(MultiNodeTest, AChangeFinishedForAKilledNodeRaisesTheCounter) {
    // A journal holding one write of a "Replayed" answer record at offset 0 of the answer file is
    // left as a killed node would leave it; the next change replays it first, so the counter rises
    // once for the replay and once for StoreLanguage, and the journal file is removed.
    const std::uint32_t before = DatabaseChanges();
    WriteFile("VADEVOZ.JNL", EncodeJournal({{JournalOp::Write, ".ASR", 0,
                                             EncodeAnswers(MakeAnswers("Replayed"))}}));
    EXPECT_TRUE(StoreLanguage("DEUTSCH").Done());
    EXPECT_EQ(DatabaseChanges(), before + 2) << "the replay and the change";
    EXPECT_EQ(ReadAnswers(ReadFile("VADEVOZ.ASR"))[0].Answer[1].Str(), "Replayed");
    EXPECT_FALSE(Exists("VADEVOZ.JNL"));
}

TEST_F(MultiNodeTest, ALockHeldTooLongEndsTheSessionThroughTheRunTimeError) {
    // Another lock object holds the database lock file exclusively for the whole test, so
    // StoreLanguage's wait runs out; run under ExitCodeOf, the session ends with code 0, logs the
    // held lock, and writes no caller record beside Ann's.
    platform::CapLockWaits(100); // the door's own limit is seconds
    platform::LockFile other;
    ASSERT_EQ(other.Open(PathOf("VADEVOZ.DBL")), 0);
    ASSERT_TRUE(other.TryLock(platform::LockKind::Exclusive));
    EXPECT_EQ(test::ExitCodeOf([] { StoreLanguage("ENGLISH"); }), 0);
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("held by another node"), std::string::npos);
    EXPECT_EQ(ReadUsers(ReadFile("VADEVOZ.USR")).size(), 1u);
}

} // namespace
} // namespace zv
