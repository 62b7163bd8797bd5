// The repair behind zavvote-db --repair: the salvage of every kind of damage the inspector
// names ends in a database it calls consistent, keeping what is sound; and the repair of a
// door directory backs up first, refuses while a session holds the door and never touches
// what it cannot back up.
#include "votedb/db_repair.h"

#include "config/drop_files.h"
#include "door/init_exit.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "test_support.h"
#include "votedb/journal.h"
#include "votedb/vote_db.h"
#include "votedb_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace zv {
namespace {

using namespace test;

bool SameFiles(const DatabaseFiles& a, const DatabaseFiles& b) {
    return a.Idx == b.Idx && a.Asr == b.Asr && a.Usr == b.Usr && a.Cmt == b.Cmt;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST(DatabaseSalvage, SoundDatabaseStaysByteForByte) {
    SalvageResult r = SalvageDatabase(Sound());
    EXPECT_TRUE(SameFiles(r.Files, Sound()));
    EXPECT_TRUE(r.Dropped.empty()) << Joined(r.Dropped);
    EXPECT_TRUE(SameFiles(SalvageDatabase(DatabaseFiles{}).Files, DatabaseFiles{}));
}

TEST(DatabaseSalvage, EveryKindOfDamageEndsConsistent) {
    for (const Damage& c : Damages()) {
        DatabaseFiles f = Sound();
        c.Apply(f);
        SalvageResult r = SalvageDatabase(f);
        EXPECT_EQ(Joined(CheckDatabase(r.Files)), "") << "damage: " << c.Finding;
        EXPECT_FALSE(r.Dropped.empty()) << "damage: " << c.Finding;
        // A second pass finds nothing more to do.
        SalvageResult again = SalvageDatabase(r.Files);
        EXPECT_TRUE(SameFiles(again.Files, r.Files) && again.Dropped.empty())
            << "damage: " << c.Finding << "\n"
            << Joined(again.Dropped);
    }
}

// Three booths; booth 2 is lost (its answer slot is past the end of .ASR). Booth 3 becomes
// booth 2 with its Voted entries and comments, and the answer file closes up.
TEST(DatabaseSalvage, DroppedBoothTakesItsVotesAndCommentsAlong) {
    DatabaseFiles f;
    f.Idx = BoothBytes({MakeBooth("One", 1), MakeBooth("Two", 9), MakeBooth("Three", 3)});
    f.Asr = AnswerBytes({MakeAnswers("A1"), MakeAnswers("orphan"), MakeAnswers("A3")});
    f.Usr = UserBytes({MakeUser("Ann", "", {{1, 1}, {2, 2}, {3, 2}, {99, 1}})});
    f.Cmt = MakeComment(2, "Ann", "on two") + MakeComment(3, "Ann", "on three");
    SalvageResult r = SalvageDatabase(f);

    std::vector<BoothRecord> booths = ReadBooths(*r.Files.Idx);
    ASSERT_EQ(booths.size(), 2u);
    EXPECT_EQ(booths[1].Title.View(), "Three");
    EXPECT_EQ(booths[0].AnswerSlot, 1);
    EXPECT_EQ(booths[1].AnswerSlot, 2);
    std::vector<AnswerRecord> answers = ReadAnswers(*r.Files.Asr);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].Answer[1].View(), "A3");
    UserRecord u = ReadUsers(*r.Files.Usr).at(0);
    EXPECT_EQ(u.Voted[1], 1);
    EXPECT_EQ(u.Voted[2], 2); // booth 3's entry
    EXPECT_EQ(u.Voted[3], 0);
    EXPECT_EQ(u.Voted[99], 0);
    EXPECT_EQ(*r.Files.Cmt, MakeComment(2, "Ann", "on three"));
    EXPECT_EQ(Joined(r.Dropped),
              "booth 2 \"Two\": its answer slot 9 does not exist; booth dropped\n"
              ".ASR record 2: no booth owns it; dropped\n"
              "caller 1 \"Ann\": Voted entries of booths not kept cleared (2, "
              "99)\n"
              "comment 1 (offset 0) by \"Ann\": booth 2 was dropped; dropped\n");
}

// A damaged header no longer hides the comments after it: the walk goes on at the next
// sound header, inside the damage or after it.
TEST(DatabaseSalvage, CommentsAfterADamagedHeaderAreKept) {
    const std::string first = MakeComment(1, "Ann", "first");
    const std::string second = MakeComment(1, "Bob", "second\rline");
    const std::string third = MakeComment(1, "Cy", "third");
    std::string hugeLength = MakeComment(1, "Zed", "lost");
    hugeLength[68] = '\xFF'; // text length 65535: past the end of the file
    std::string zeroBooth = MakeComment(0, "Zed", "lost");
    const struct {
        std::string Cmt;
        std::string Dropped;
    } cases[] = {
        {first + "\x07garbage\x01" + second + third,
         "comments: 9 damaged bytes at offset 76 dropped\n"},
        {first + hugeLength + second + third, "comments: 75 damaged bytes at offset 76 dropped\n"},
        {first + zeroBooth + second + third, "comments: 75 damaged bytes at offset 76 dropped\n"},
        {first + second + third + second.substr(0, 40),
         "comments: 40 damaged bytes at offset 234 dropped\n"},
    };
    for (const auto& c : cases) {
        DatabaseFiles f = Sound();
        f.Cmt = c.Cmt;
        SalvageResult r = SalvageDatabase(f);
        EXPECT_EQ(*r.Files.Cmt, first + second + third);
        EXPECT_EQ(Joined(r.Dropped), c.Dropped);
    }
}

class RepairTest : public DoorTest {
  protected:
    void WriteDatabase(const DatabaseFiles& f) {
        if (f.Idx) WriteFile("VADEVOZ.IDX", *f.Idx);
        if (f.Asr) WriteFile("VADEVOZ.ASR", *f.Asr);
        if (f.Usr) WriteFile("VADEVOZ.USR", *f.Usr);
        if (f.Cmt) WriteFile("VADEVOZ.CMT", *f.Cmt);
    }
    DatabaseFiles Damaged() {
        DatabaseFiles f = Sound();
        *f.Cmt = "\x01\x02\x03" + *f.Cmt;
        (*f.Idx)[155] = 0;
        return f;
    }
    // Every name in the door directory, directories too.
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Dir()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A repair that fails in its commit takes its change back before it says anything: the
// files are the originals byte for byte, no journal or temporary is left for the next start,
// and the advice says so.
TEST_F(RepairTest, AFailedCommitLeavesTheOriginalsAndNoJournal) {
    const DatabaseFiles damaged = Damaged();
    WriteDatabase(damaged);
    // The last temporary cannot be made: a directory stands in its place.
    ASSERT_EQ(::mkdir((Dir() + "VADEVOZ.CMT.NEW").c_str(), 0755), 0);
    RepairOutcome o = RepairDatabase(Dir(), "VADEVOZ");
    ASSERT_EQ(o.Status, RepairStatus::WriteFailed) << Joined(o.Lines);
    EXPECT_TRUE(SameFiles(ReadDatabaseFiles(Dir(), "VADEVOZ"), damaged));
    for (const char* left :
         {"VADEVOZ.JNL", "VADEVOZ.IDX.NEW", "VADEVOZ.ASR.NEW", "VADEVOZ.USR.NEW", "INUSE.FLG"})
        EXPECT_FALSE(Exists(left)) << left;
    const std::string told = DescribeRepair(o, "VADEVOZ");
    EXPECT_NE(told.find("VADEVOZ.CMT.NEW"), std::string::npos) << told;
    EXPECT_NE(told.find("nothing was changed: the database is as it was before the repair"),
              std::string::npos)
        << told;
    EXPECT_EQ(RepairExitCode(o.Status), 5);
}

TEST_F(RepairTest, BacksUpThenReplacesTheDamagedFiles) {
    platform::SetClock({2026, 12, 13, 5, 30, 7, 0, 0});
    const DatabaseFiles damaged = Damaged();
    WriteDatabase(damaged);
    RepairOutcome o = RepairDatabase(Dir(), "VADEVOZ");
    ASSERT_EQ(o.Status, RepairStatus::Repaired) << Joined(o.Lines);
    EXPECT_EQ(o.BackupDir, Dir() + "VADEVOZ-backup-20261213-053007/");
    EXPECT_TRUE(SameFiles(ReadDatabaseFiles(o.BackupDir, "VADEVOZ"), damaged));
    DatabaseFiles now = ReadDatabaseFiles(Dir(), "VADEVOZ");
    EXPECT_TRUE(SameFiles(now, SalvageDatabase(damaged).Files));
    EXPECT_EQ(Joined(CheckDatabase(now)), "");
    EXPECT_EQ(Joined(o.Lines), Joined(SalvageDatabase(damaged).Dropped));
    // The door is free again, and no temporary file is left beside the database.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"VADEVOZ-backup-20261213-053007", "VADEVOZ.ASR",
                                                   "VADEVOZ.CMT", "VADEVOZ.IDX", "VADEVOZ.USR"}));
    EXPECT_EQ(RepairExitCode(o.Status), 0);

    // A second repair in the same second finds nothing to do and backs nothing up.
    RepairOutcome again = RepairDatabase(Dir(), "VADEVOZ");
    EXPECT_EQ(again.Status, RepairStatus::NothingToRepair);
    EXPECT_EQ(again.BackupDir, "");
}

// A change a killed session left in its journal is finished first; the repair then works on
// the whole database (here: the vote the journal completes is kept).
TEST_F(RepairTest, AnUnfinishedChangeIsFinishedFirst) {
    WriteDatabase(Damaged());
    JournalOp vote;
    vote.What = JournalOp::Write;
    vote.Extension = ".ASR";
    vote.Offset = 1; // the first answer's tally of the first answer record
    vote.Bytes = "\x2A";
    WriteFile("VADEVOZ.JNL", EncodeJournal({vote}));
    RepairOutcome o = RepairDatabase(Dir(), "VADEVOZ");
    ASSERT_EQ(o.Status, RepairStatus::Repaired) << Joined(o.Lines);
    EXPECT_EQ(o.Lines.at(0), "an unfinished change was completed from its journal first");
    EXPECT_FALSE(Exists("VADEVOZ.JNL"));
    // Booth 1 lost its slot; booth 2 ("Food") owns the record the journal wrote to.
    std::vector<AnswerRecord> answers = ReadAnswers(ReadFile("VADEVOZ.ASR"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].Tally[1], 42);
}

// The door reads, shows and deletes on every repaired database without a run-time error, and
// what its deletion leaves is consistent too.
TEST_F(RepairTest, TheDoorWorksOnEveryRepairedDatabase) {
    Door.DataPath = Dir();
    Caller.UserName = "John Smith";
    for (const Damage& c : Damages()) {
        DatabaseFiles f = Sound();
        c.Apply(f);
        WriteDatabase(f);
        ASSERT_EQ(RepairDatabase(Dir(), "VADEVOZ").Status, RepairStatus::Repaired) << c.Finding;
        EXPECT_EQ(ExitCodeOf([] {
                      LoadBooths();
                      EnsureCommentFile();
                      FindUser();
                      for (int n = 1; n <= Votes.BoothCount; ++n)
                          LoadAnswers(static_cast<std::uint8_t>(n));
                      if (Votes.BoothCount > 0) DeleteBooth(1);
                  }),
                  -1)
            << c.Finding;
        EXPECT_EQ(Joined(CheckDatabase(ReadDatabaseFiles(Dir(), "VADEVOZ"))), "") << c.Finding;
    }
}

TEST_F(RepairTest, RefusesWhatItCannotDoWithoutChangingAnything) {
    const DatabaseFiles damaged = Damaged();
    WriteDatabase(damaged);
    {
        // A session holds the door; the flag it holds stays as it is.
        WriteFile("INUSE.FLG", "stamp!");
        platform::LockFile session;
        ASSERT_EQ(session.Open(PathOf("INUSE.FLG"), false), 0);
        ASSERT_TRUE(session.TryLock(platform::LockKind::Exclusive));
        RepairOutcome o = RepairDatabase(Dir(), "VADEVOZ");
        EXPECT_EQ(o.Status, RepairStatus::InUse);
        EXPECT_EQ(RepairExitCode(o.Status), 3);
        EXPECT_EQ(ReadFile("INUSE.FLG"), "stamp!");
    }
    platform::RemoveFile(PathOf("INUSE.FLG"));
    {
        // Nodes sharing the door: a change holds the database lock (waited for a while).
        platform::CapLockWaits(100);
        WriteFile("VADEVOZ.DBL", "");
        platform::LockFile change;
        ASSERT_EQ(change.Open(PathOf("VADEVOZ.DBL"), false), 0);
        ASSERT_TRUE(change.TryLock(platform::LockKind::Exclusive));
        EXPECT_EQ(RepairDatabase(Dir(), "VADEVOZ").Status, RepairStatus::InUse);
    }
    platform::RemoveFile(PathOf("VADEVOZ.DBL"));
    {
        // Something that is not a file cannot be backed up.
        platform::RemoveFile(PathOf("VADEVOZ.CMT"));
        ASSERT_EQ(::mkfifo(PathOf("VADEVOZ.CMT").c_str(), 0644), 0);
        RepairOutcome o = RepairDatabase(Dir(), "VADEVOZ");
        EXPECT_EQ(o.Status, RepairStatus::Unreadable);
        EXPECT_EQ(Joined(o.Lines), PathOf("VADEVOZ.CMT") + " is a FIFO, not a regular file\n");
        EXPECT_EQ(RepairExitCode(o.Status), 4);
        platform::RemoveFile(PathOf("VADEVOZ.CMT"));
        WriteFile("VADEVOZ.CMT", *damaged.Cmt);
    }
    EXPECT_TRUE(SameFiles(ReadDatabaseFiles(Dir(), "VADEVOZ"), damaged));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"VADEVOZ.ASR", "VADEVOZ.CMT", "VADEVOZ.IDX",
                                                   "VADEVOZ.USR"}));
    EXPECT_EQ(RepairDatabase(Dir() + "nowhere/", "VADEVOZ").Status, RepairStatus::NoDatabase);
}

} // namespace
} // namespace zv
