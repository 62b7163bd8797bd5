// Changes that are whole or absent after a crash: the journal's own format, and a kill matrix
// that kills a forked copy of the door at every durable step of each kind of change and
// checks that recovery leaves exactly the state before or the state after.
#include "votedb/journal.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "platform/locks.h"
#include "test_support.h"
#include "votedb/db_report.h"
#include "votedb/vote_db.h"
#include "votedb_files.h"

#include <csignal>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace zv {
namespace {

using test::AnswerBytes;
using test::BoothBytes;
using test::MakeAnswers;
using test::MakeBooth;
using test::MakeComment;
using test::MakeUser;
using test::UserBytes;

TEST(JournalFormat, RoundTripsAndRefusesATornOrDamagedJournal) {
    std::vector<JournalOp> ops = {
        {JournalOp::Write, ".ASR", 577, std::string("\x01\x00\x02", 3)},
        {JournalOp::Resize, ".CMT", 5000000000LL, ""},
        {JournalOp::Replace, ".IDX", 0, "not in the journal"},
    };
    const std::string bytes = EncodeJournal(ops);
    std::vector<JournalOp> back;
    ASSERT_TRUE(DecodeJournal(bytes, &back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].Bytes, ops[0].Bytes);
    EXPECT_EQ(back[0].Offset, 577);
    EXPECT_EQ(back[1].Offset, 5000000000LL);
    EXPECT_EQ(back[2].Extension, ".IDX");
    EXPECT_TRUE(back[2].Bytes.empty()) << "whole contents live in the temporary file";
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(DecodeJournal(bytes.substr(0, cut), &back)) << "torn at " << cut;
    std::string flipped = bytes;
    flipped[14] ^= 0x10;
    EXPECT_FALSE(DecodeJournal(flipped, &back));
}

class JournalTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
        WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("One", 1), MakeBooth("Two", 3),
                                             MakeBooth("Three", 2), MakeBooth("Four", 4)}));
        WriteFile("VADEVOZ.ASR", AnswerBytes({MakeAnswers("A1", 3), MakeAnswers("A3", 1),
                                              MakeAnswers("A2", 2), MakeAnswers("A4")}));
        WriteFile("VADEVOZ.USR", UserBytes({MakeUser("Ann Lee", "Annie", {{1, 1}, {2, 1}, {3, 1}}),
                                            MakeUser("John Smith", "", {{1, 1}, {3, 1}}),
                                            MakeUser("Bob Ray", "", {{1, 1}, {2, 1}})}));
        WriteFile("VADEVOZ.CMT",
                  MakeComment(1, "Ann Lee", "first") + MakeComment(2, "John Smith", "second") +
                      MakeComment(3, "Bob Ray", "third") + MakeComment(2, "Ann Lee", "fourth"));
        LoadBooths();
        FindUser();
    }

    using Files = std::map<std::string, std::string>;
    Files Snapshot() const {
        Files out;
        for (const char* n : {"VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT"})
            out[n] = Exists(n) ? ReadFile(n) : std::string("<missing>");
        return out;
    }
    void Restore(const Files& files) const {
        for (const auto& [name, bytes] : files)
            WriteFile(name, bytes);
    }
    bool LeftOvers() const {
        for (const char* n : {"VADEVOZ.JNL", "VADEVOZ.IDX.NEW", "VADEVOZ.ASR.NEW",
                              "VADEVOZ.USR.NEW", "VADEVOZ.CMT.NEW"})
            if (Exists(n)) return true;
        return false;
    }
    // Runs change in a forked copy of the session killed at its k-th durable step (0: not
    // killed); true when it was killed.
    static bool RunKilledAt(long k, const std::function<void()>& change) {
        const int status = test::RunForked([&] {
            platform::KillAtDurableStep(k);
            change();
        });
        if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return false;
    }

    // The matrix for one change: every step killed in turn, then recovery as the next start
    // does it; the files equal the state before or after, byte for byte, and are consistent.
    void KillMatrix(const std::function<void()>& change) {
        const Files before = Snapshot();
        ASSERT_FALSE(RunKilledAt(0, change));
        const Files after = Snapshot();
        ASSERT_NE(before, after);
        ASSERT_FALSE(LeftOvers());
        ASSERT_TRUE(CheckDatabase(ReadDatabaseFiles(Dir(), "VADEVOZ")).empty());
        int sawBefore = 0, sawAfter = 0;
        long k = 1;
        for (; k < 200; ++k) {
            Restore(before);
            if (!RunKilledAt(k, change)) break;
            RecoverDatabase();
            const Files now = Snapshot();
            SCOPED_TRACE("killed at step " + std::to_string(k));
            EXPECT_TRUE(now == before || now == after);
            sawBefore += now == before;
            sawAfter += now == after;
            EXPECT_FALSE(LeftOvers());
            EXPECT_EQ(CheckDatabase(ReadDatabaseFiles(Dir(), "VADEVOZ")),
                      std::vector<std::string>{});
        }
        EXPECT_LT(k, 200) << "the change never finished";
        EXPECT_GT(k, 3) << "too few steps to kill at";
        // A kill before the journal is on disk loses the change; one after it finishes it.
        EXPECT_GT(sawBefore, 0);
        EXPECT_GT(sawAfter, 0);
        Restore(before);
    }
};

TEST_F(JournalTest, AVoteWithItsVotedEntry) {
    KillMatrix([] {
        LoadAnswers(2);
        ++Votes.CurrentAnswers.Tally[1];
        CastVote(2, Votes.CurrentAnswers, 1);
    });
}

TEST_F(JournalTest, ANewCallersFirstVoteAppendsTheRecord) {
    Caller.UserName = "New Caller";
    FindUser();
    KillMatrix([] {
        LoadAnswers(4);
        Votes.CurrentAnswers.AnswerCount = 3;
        Votes.CurrentAnswers.Answer[3] = "Added";
        Votes.CurrentAnswers.Tally[3] = 1;
        CastVote(4, Votes.CurrentAnswers, 3);
    });
}

TEST_F(JournalTest, ACreatedBoothAppendsBothRecords) {
    KillMatrix([] { AddBooth(MakeBooth("Five", 0), MakeAnswers("A5")); });
}

TEST_F(JournalTest, ADeletionRewritesFourFiles) {
    // Booth 2 leaves a hole that the last answer record fills.
    KillMatrix([] { DeleteBooth(2); });
    KillMatrix([] { DeleteBooth(4); });
}

TEST_F(JournalTest, AnAliasChangeWithTheCommentAliases) {
    KillMatrix([] {
        // John's record and the header of his comment on booth 2 ("second").
        StoreAlias("Johnny", true);
    });
}

TEST_F(JournalTest, LeftOverTemporariesWithoutAJournalAreDropped) {
    const Files before = Snapshot();
    WriteFile("VADEVOZ.IDX.NEW", "half a new index");
    int error = -1;
    EXPECT_EQ(RecoverJournal(Dir(), "VADEVOZ", &error), Recovery::Nothing);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(LeftOvers());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Exists("VADEVOZ.LOG"));
}

} // namespace
} // namespace zv
