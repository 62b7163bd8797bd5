// Changes that are whole or absent after a crash: the journal's own format, and a kill matrix
// that kills a forked copy of the door at every durable step of each kind of change and
// checks that recovery leaves exactly the state before or the state after.
#include "votedb/journal.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "platform/clock.h"
#include "platform/locks.h"
#include "test_support.h"
#include "votedb/db_report.h"
#include "votedb/vote_db.h"
#include "votedb_files.h"

#include <csignal>
#include <functional>
#include <grp.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// A journal is applied only to the files it was written for: one whose files have other
// sizes (another database's, or files restored from a backup meanwhile) is refused whole and
// left in place with a message; the same journal on its own files is finished.
TEST_F(JournalTest, AJournalIsRefusedForFilesItWasNotWrittenFor) {
    const std::string asr = ReadFile("VADEVOZ.ASR");
    const std::string journal = EncodeJournal({{JournalOp::Write, ".ASR", 1, "\x2A"}},
                                              {{".ASR", static_cast<std::int64_t>(asr.size())}});
    struct Case {
        std::string Asr;
        Recovery Result;
    };
    for (const Case& c : {Case{asr + std::string(kAnswerRecordSize, '\0'), Recovery::Refused},
                          Case{asr.substr(0, kAnswerRecordSize), Recovery::Refused},
                          Case{asr, Recovery::Finished}}) {
        WriteFile("VADEVOZ.ASR", c.Asr);
        WriteFile("VADEVOZ.JNL", journal);
        int error = 0;
        std::string why;
        EXPECT_EQ(RecoverJournal(Dir(), "VADEVOZ", &error, &why), c.Result) << c.Asr.size();
        if (c.Result == Recovery::Refused) {
            EXPECT_EQ(error, 100);
            EXPECT_EQ(ReadFile("VADEVOZ.ASR"), c.Asr) << "nothing applied";
            EXPECT_TRUE(Exists("VADEVOZ.JNL")) << "left for the sysop";
            EXPECT_NE(why.find("VADEVOZ.ASR is " + std::to_string(c.Asr.size()) + " bytes"),
                      std::string::npos)
                << why;
            EXPECT_NE(why.find("began at " + std::to_string(asr.size()) + " bytes"),
                      std::string::npos)
                << why;
        } else {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(ReadFile("VADEVOZ.ASR")[1], '\x2A');
            EXPECT_FALSE(Exists("VADEVOZ.JNL"));
        }
    }
}

// The door refuses such a journal at its start: a run-time error whose log says why, and
// the journal stays.
TEST_F(JournalTest, TheDoorEndsOnAJournalOfOtherFilesAndSaysWhy) {
    WriteFile("VADEVOZ.JNL", EncodeJournal({{JournalOp::Write, ".IDX", 0, "x"}}, {{".IDX", 7}}));
    EXPECT_EQ(test::ExitCodeOf([] { RecoverDatabase(); }), 0);
    EXPECT_TRUE(Exists("VADEVOZ.JNL"));
    const std::string log = ReadFile("VADEVOZ.LOG");
    EXPECT_NE(log.find("was written for other files"), std::string::npos) << log;
    EXPECT_NE(log.find("Runtime error #100"), std::string::npos) << log;
}

// Recovery skips a replacement whose temporary is gone only when the file holds what the
// journal says it was replaced with; otherwise the journal is refused, nothing changed.
TEST_F(JournalTest, AMissingReplacementCountsAsDoneOnlyWhenTheFileHoldsIt) {
    const std::string original = ReadFile("VADEVOZ.IDX");
    const std::string replacement = BoothBytes({MakeBooth("One", 1)});
    const std::string journal =
        EncodeJournal({{JournalOp::Replace, ".IDX", 0, replacement}},
                      {{".IDX", static_cast<std::int64_t>(original.size())}});
    for (bool renamed : {true, false}) {
        const std::string idx = renamed ? replacement : original;
        WriteFile("VADEVOZ.IDX", idx);
        WriteFile("VADEVOZ.JNL", journal);
        int error = 0;
        std::string why;
        EXPECT_EQ(RecoverJournal(Dir(), "VADEVOZ", &error, &why),
                  renamed ? Recovery::Finished : Recovery::Refused);
        EXPECT_EQ(ReadFile("VADEVOZ.IDX"), idx);
        EXPECT_EQ(Exists("VADEVOZ.JNL"), !renamed);
        if (!renamed) {
            EXPECT_NE(why.find("VADEVOZ.IDX.NEW is missing"), std::string::npos) << why;
        }
    }
}

// A journal of the first layout (no sizes) is still replayed.
TEST_F(JournalTest, AJournalOfTheFirstLayoutIsStillReplayed) {
    std::string v1("ZVJRNL1\0", 8);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            v1.push_back(static_cast<char>(v >> (8 * i)));
    };
    u32(1);
    v1 += '\x01';
    v1 += ".ASR";
    u32(1); // offset, low and high
    u32(0);
    u32(1); // length
    v1 += '\x2B';
    u32(Crc32(v1));
    WriteFile("VADEVOZ.JNL", v1);
    int error = 0;
    EXPECT_EQ(RecoverJournal(Dir(), "VADEVOZ", &error), Recovery::Finished);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadFile("VADEVOZ.ASR")[1], '\x2B');
}

// A file replaced whole and written again in the same change ends as both say, with nothing
// left over.
TEST_F(JournalTest, WritesAfterAReplacementOfTheSameFileLandInIt) {
    ASSERT_EQ(CommitOps(Dir(), "VADEVOZ",
                        {{JournalOp::Write, ".CMT", 0, "lost"},
                         {JournalOp::Replace, ".CMT", 0, "abcdef"},
                         {JournalOp::Write, ".CMT", 4, "XYZ"},
                         {JournalOp::Resize, ".CMT", 6, ""}}),
              0);
    EXPECT_EQ(ReadFile("VADEVOZ.CMT"), "abcdXY");
    EXPECT_FALSE(LeftOvers());
}

// A file in the door directory that is a symbolic link stays one: the change writes its
// target, and a deletion's replacement is made beside the target and renamed over it.
TEST_F(JournalTest, ASymbolicLinkStaysALinkAndItsTargetChanges) {
    ASSERT_EQ(::mkdir((Dir() + "data").c_str(), 0755), 0);
    for (const char* ext : {".IDX", ".ASR", ".USR", ".CMT"}) {
        const std::string name = std::string("VADEVOZ") + ext;
        ASSERT_EQ(::rename((Dir() + name).c_str(), (Dir() + "data/" + name).c_str()), 0);
        ASSERT_EQ(::symlink(("data/" + name).c_str(), (Dir() + name).c_str()), 0);
    }
    DeleteBooth(2);
    for (const char* ext : {".IDX", ".ASR", ".USR", ".CMT"}) {
        struct stat st {};
        const std::string name = std::string("VADEVOZ") + ext;
        ASSERT_EQ(::lstat((Dir() + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        EXPECT_FALSE(Exists("data/" + name + ".NEW")) << name;
    }
    EXPECT_EQ(ReadFile("data/VADEVOZ.IDX").size(), 3 * kBoothRecordSize);
    EXPECT_EQ(CheckDatabase(ReadDatabaseFiles(Dir(), "VADEVOZ")), std::vector<std::string>{});
}

// Files of another user that the door's group may write: a deletion run by root and one run
// by a member of that group leave owner, group and mode as they were. (Root alone can make
// such users; the ids need no names.)
TEST_F(JournalTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    constexpr uid_t kOwner = 47001, kMember = 47002;
    constexpr gid_t kGroup = 47010, kMemberOwn = 47011;
    ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
    const char* names[] = {"VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT"};
    for (const char* n : names) {
        ASSERT_EQ(::chown((Dir() + n).c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(::chmod((Dir() + n).c_str(), 0664), 0);
    }
    auto expectKept = [&](const char* who) {
        for (const char* n : names) {
            struct stat st {};
            ASSERT_EQ(::stat((Dir() + n).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kOwner) << who << " " << n;
            EXPECT_EQ(st.st_gid, kGroup) << who << " " << n;
            EXPECT_EQ(st.st_mode & 07777, 0664u) << who << " " << n;
        }
        EXPECT_FALSE(LeftOvers()) << who;
        EXPECT_EQ(CheckDatabase(ReadDatabaseFiles(Dir(), "VADEVOZ")), std::vector<std::string>{})
            << who;
    };
    DeleteBooth(4);
    expectKept("root");
    EXPECT_EQ(ReadFile("VADEVOZ.IDX").size(), 3 * kBoothRecordSize);
    const int status = test::RunForked([&] {
        const gid_t groups[] = {kGroup};
        if (::setgroups(1, groups) != 0 || ::setresgid(kMemberOwn, kMemberOwn, kMemberOwn) != 0 ||
            ::setresuid(kMember, kMember, kMember) != 0)
            ::_exit(2);
        ::_exit(test::ExitCodeOf([] { DeleteBooth(2); }) == -1 ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectKept("a member of the group");
    EXPECT_EQ(ReadFile("VADEVOZ.IDX").size(), 2 * kBoothRecordSize);
}

// A deletion whose last new file cannot be made stops before its journal: the files as they
// were, none of its temporaries left, and the run-time error names the file that failed.
TEST_F(JournalTest, AChangeThatCannotMakeItsNewFilesLeavesNothingBehind) {
    const Files before = Snapshot();
    ASSERT_EQ(::mkdir((Dir() + "VADEVOZ.CMT.NEW").c_str(), 0755), 0);
    EXPECT_EQ(test::ExitCodeOf([] { DeleteBooth(2); }), 0);
    EXPECT_EQ(Snapshot(), before);
    for (const char* n : {"VADEVOZ.JNL", "VADEVOZ.IDX.NEW", "VADEVOZ.ASR.NEW", "VADEVOZ.USR.NEW"})
        EXPECT_FALSE(Exists(n)) << n;
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("VADEVOZ.CMT.NEW"), std::string::npos);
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

// The results export reads the files beside the sessions. A change half applied (its
// journal on disk, one file written and another not) is never what it reads: whether a
// session holds the door and finishes the change, or no session runs and one that starts
// meanwhile does (the export's own hold on the door must not keep it out while it waits).
// With no change under way and the door free, the read is the files, and the hold leaves
// no INUSE.FLG behind.
TEST_F(JournalTest, TheExportsReadNeverShowsAHalfAppliedChange) {
    platform::UseSystemClock(); // the read waits in real time for the change to end
    const Files before = Snapshot();
    const std::string newUsr = UserBytes({MakeUser("Ann Lee", "Annie", {{1, 1}, {2, 1}, {3, 1}}),
                                          MakeUser("John Smith", "", {{1, 1}, {3, 1}, {4, 2}}),
                                          MakeUser("Bob Ray", "", {{1, 1}, {2, 1}})});
    const std::string newAsr = AnswerBytes(
        {MakeAnswers("A1", 3), MakeAnswers("A3", 1), MakeAnswers("A2", 2), MakeAnswers("A4", 1)});
    for (const bool sessionFirst : {true, false}) {
        SCOPED_TRACE(sessionFirst ? "a session holds the door" : "a session starts meanwhile");
        Restore(before);
        std::remove((Dir() + "INUSE.FLG").c_str());
        WriteFile("VADEVOZ.JNL", "a change under way");
        WriteFile("VADEVOZ.ASR", newAsr); // its first file written, the caller's not yet
        platform::LockFile session;
        ASSERT_EQ(session.Open(Dir() + "INUSE.FLG"), 0);
        if (sessionFirst) {
            ASSERT_TRUE(session.TryLock(platform::LockKind::Exclusive));
        }
        std::thread finish([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (!sessionFirst && !LockDoorAfterTools(session, platform::LockKind::Exclusive))
                return;
            WriteFile("VADEVOZ.USR", newUsr);
            std::remove((Dir() + "VADEVOZ.JNL").c_str());
        });
        const DatabaseFiles read = ReadDatabaseSteadily(Dir(), "VADEVOZ", false);
        finish.join();
        ASSERT_TRUE(read.Asr && read.Usr);
        EXPECT_EQ(*read.Asr, newAsr);
        EXPECT_EQ(*read.Usr, newUsr) << "the read shows the change half applied";
        EXPECT_FALSE(read.Cmt) << "the comment file is read though results hold none";
    }

    Restore(before);
    for (const bool flagThere : {false, true}) {
        SCOPED_TRACE(flagThere ? "INUSE.FLG there" : "no INUSE.FLG");
        std::remove((Dir() + "INUSE.FLG").c_str());
        if (flagThere) WriteFile("INUSE.FLG", "");
        const DatabaseFiles read = ReadDatabaseSteadily(Dir(), "VADEVOZ");
        ASSERT_TRUE(read.Idx && read.Asr && read.Usr && read.Cmt);
        EXPECT_EQ(*read.Usr, before.at("VADEVOZ.USR"));
        EXPECT_EQ(*read.Cmt, before.at("VADEVOZ.CMT"));
        EXPECT_EQ(Exists("INUSE.FLG"), flagThere);
    }
}

} // namespace
} // namespace zv
