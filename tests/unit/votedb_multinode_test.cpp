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

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace zv {
namespace {

using test::AnswerBytes;
using test::BoothBytes;
using test::MakeAnswers;
using test::MakeBooth;
using test::MakeUser;
using test::ReadAnswers;
using test::ReadBooths;
using test::ReadUsers;
using test::UserBytes;

class MultiNodeTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Door.DataPath = Dir();
        Cfg.MultiNode = true;
        WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("One", 1), MakeBooth("Two", 2)}));
        WriteFile("VADEVOZ.ASR", AnswerBytes({MakeAnswers("A1"), MakeAnswers("A2")}));
        WriteFile("VADEVOZ.USR", UserBytes({MakeUser("Ann Lee", "Annie")}));
        WriteFile("VADEVOZ.CMT", "");
        Start("John Smith");
    }
    static void Start(const std::string& name) {
        Caller.UserName = name;
        FindUser();
        LoadBooths();
    }
    // Runs what another node does, in a process of its own, to its end.
    static void OtherNode(const std::function<void()>& work) {
        const int status = test::RunForked(work);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    static void Vote(std::uint8_t booth, std::uint8_t answer) {
        ++Votes.CurrentAnswers.Tally[answer];
        Votes.CurrentUser.Voted[booth] = answer;
        BeginChange();
        SaveBooth(booth, Votes.CurrentAnswers);
        SaveUser();
        CommitChange();
    }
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
    Vote(2, 1);
    EXPECT_FALSE(Votes.ChangeRefused);
    EXPECT_EQ(Votes.SavedPosition, 1);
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
    LoadAnswers(2);
    EXPECT_EQ(Votes.CurrentAnswers.Answer[1].Str(), "A2");
    Vote(2, 1);
    EXPECT_FALSE(Votes.ChangeRefused);
    EXPECT_EQ(ReadAnswers(ReadFile("VADEVOZ.ASR"))[0].Tally[1], 1);
    ExpectConsistent();
}

TEST_F(MultiNodeTest, AddedAnswersOfTwoNodesBothStay) {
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
    LoadAnswers(1);
    OtherNode([] {
        Start("Sam Sysop");
        DeleteBooth(1);
    });
    const std::string usr = ReadFile("VADEVOZ.USR");
    const std::string asr = ReadFile("VADEVOZ.ASR");
    Vote(1, 2);
    EXPECT_TRUE(Votes.ChangeRefused);
    EXPECT_EQ(ReadFile("VADEVOZ.USR"), usr);
    EXPECT_EQ(ReadFile("VADEVOZ.ASR"), asr);
    ExpectConsistent();
}

TEST_F(MultiNodeTest, TwoCallersCannotBothTakeOneAlias) {
    Votes.CurrentUser.Alias = "Star";
    OtherNode([] {
        Start("Bob Ray");
        Votes.CurrentUser.Alias = "Star";
        SaveUser();
    });
    SaveUser();
    EXPECT_TRUE(Votes.ChangeRefused);
    auto users = ReadUsers(ReadFile("VADEVOZ.USR"));
    ASSERT_EQ(users.size(), 2u) << "John's record is not written with the taken alias";
    EXPECT_EQ(users[1].RealName.Str(), "Bob Ray");
    EXPECT_EQ(users[1].Alias.Str(), "Star");
    EXPECT_TRUE(Votes.CurrentUser.Alias.empty());
}

TEST_F(MultiNodeTest, ALockHeldTooLongEndsTheSessionThroughTheRunTimeError) {
    platform::CapLockWaits(100); // the door's own limit is seconds
    platform::LockFile other;
    ASSERT_EQ(other.Open(PathOf("VADEVOZ.DBL")), 0);
    ASSERT_TRUE(other.TryLock(platform::LockKind::Exclusive));
    EXPECT_EQ(test::ExitCodeOf([] { SaveUser(); }), 0);
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("held by another node"), std::string::npos);
    EXPECT_EQ(ReadUsers(ReadFile("VADEVOZ.USR")).size(), 1u);
}

} // namespace
} // namespace zv
