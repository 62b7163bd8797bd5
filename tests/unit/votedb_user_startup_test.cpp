// User start-up on real files: lock-out, the word filter, expiry, the default booth and the
// end of an automatic run with nothing new.
#include "votedb/user_startup.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/log.h"
#include "door/text_routines.h"
#include "test_support.h"
#include "votedb/vote_db.h"
#include "votedb_files.h"

namespace zv {
namespace {

using test::BoothBytes;
using test::ExitCodeOf;
using test::MakeAnswers;
using test::MakeBooth;
using test::MakeUser;
using test::UserBytes;

// The test clock's date (see DoorTest).
const std::int32_t kToday = DayNumberOfDate(2026, 12, 12);

// Global count of lock-out notices, which the hook below raises; each test and each loop case sets
// it back to zero so counts from earlier runs don't carry over.
int gNoticeShown = 0;
// Installed through SetLockOutNotice, so a test can tell that UserStartup showed the lock-out
// notice without any screen output.
void CountNotice() {
    ++gNoticeShown;
}

class StartupTest : public test::DoorTest {
  protected:
    // Points the door's data path at the temporary directory, so every VADEVOZ file that start-up
    // reads or creates lives there. It also makes the caller the local user John Smith and
    // installs the notice counter.
    void SetUp() override {
        DoorTest::SetUp();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
        Caller.LocalMode = true;
        gNoticeShown = 0;
        SetLockOutNotice(&CountNotice);
    }
    // Removes the hook before the base teardown, so nothing later calls into this file's counter.
    void TearDown() override {
        SetLockOutNotice(nullptr);
        DoorTest::TearDown();
    }
    // ExitCodeOf runs UserStartup and reports how it ended. The tests read -1 as start-up
    // returning without ending the run, and any other value as the exit code the run ended with.
    int Run() {
        return ExitCodeOf([] { UserStartup(); });
    }
    // ReadFile takes a name relative to Dir(), so the directory prefix is cut from the full log
    // path. The search resumes one character past each hit, so overlapping matches count: "aa" in
    // "aaa" counts 2.
    int LogCount(std::string_view text) const {
        std::string log = ReadFile(LogFilePath().substr(Dir().size()));
        int n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // BoothTable is read from position 1 through BoothCount, so position 0 is never part of the
    // titles.
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (int n = 1; n <= Votes.BoothCount; ++n)
            out.push_back(Votes.BoothTable[static_cast<std::size_t>(n)].Title.Str());
        return out;
    }
};

// The name is matched against whole lines, ignoring case but not trailing blanks, and a name that
// is only a prefix does not match. Lines starting with ';' and empty lines are skipped, and the
// last line needs no line end. A locked-out run ends with 0 and shows the notice once.
TEST_F(StartupTest, LockOutList) {
    const struct {
        const char* Name;
        std::string List;
        bool LockedOut;
    } cases[] = {
        {"capitals", "Ann Lee\r\nJOHN SMITH\r\n", true},
        {"trailing blank", "JOHN SMITH \r\n", false},
        {"comment", ";John Smith\r\n", false},
        {"empty lines, no final line end", "\r\n\r\njohn smith", true},
        {"other names", "John Smithson\r\nJohn\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // ResetAllState undoes what SetUp set, so the fixture values are applied again for each
        // case.
        test::ResetAllState();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
        Caller.LocalMode = true;
        gNoticeShown = 0;
        WriteFile("VADEVOZ.LOK", c.List);
        // An empty caller file lets the check below see that a locked-out new caller is never
        // written.
        WriteFile("VADEVOZ.USR", "");
        EXPECT_EQ(Run(), c.LockedOut ? 0 : -1);
        EXPECT_EQ(gNoticeShown, c.LockedOut ? 1 : 0);
        // A locked-out caller leaves no record behind.
        EXPECT_EQ(ReadFile("VADEVOZ.USR"), "");
    }
}

// The caller's name equals SysopFullName, so the listed name still gets in and start-up returns.
TEST_F(StartupTest, LockOutSparesTheSysopAndShowsNoNoticeInAnAutomaticRun) {
    WriteFile("VADEVOZ.LOK", "John Smith\r\n");
    Door.SysopFullName = "John Smith";
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(IsExemptFromLockOut(""));
    EXPECT_FALSE(IsLockedOut(""));

    // Once the sysop's name differs, the lock applies. In run mode 1 the run ends with 0, but no
    // notice is shown.
    Door.SysopFullName = "The Sysop";
    Cfg.RunMode = 1;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(gNoticeShown, 0);
}

// With no files at all, start-up creates an empty lock-out list and filter list and carries on.
TEST_F(StartupTest, MissingListsAreCreatedEmpty) {
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(Exists("VADEVOZ.LOK"));
    EXPECT_TRUE(Exists("VADEVOZ.FLT"));
    EXPECT_EQ(ReadFile("VADEVOZ.LOK"), "");
    EXPECT_EQ(Filters.FilterCount, 0);
}

// Comment and blank lines don't count toward the limit. Words are upper-cased and cut to 30
// characters. The long phrase plus WORD2 through WORD20 make 20 entries, so WORD21 to WORD25 are
// dropped.
TEST_F(StartupTest, FilterListTakesTwentyUsableLines) {
    std::string list = "; a comment\r\n\r\n";
    list += "a very long phrase that goes on past thirty characters\r\n";
    // Each pass adds one word, one comment and one blank line, so only the word is usable.
    for (int i = 2; i <= 25; ++i)
        list += "word" + std::to_string(i) + "\r\n;skip\r\n\r\n";
    WriteFile("VADEVOZ.FLT", list);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Filters.FilterCount, 20);
    EXPECT_EQ(Filters.FilterWords[1], "A VERY LONG PHRASE THAT GOES O");
    EXPECT_EQ(Filters.FilterWords[2], "WORD2");
    EXPECT_EQ(Filters.FilterWords[20], "WORD20");
}

// With a 30-day limit, the booths dated 31 and 30 days back are removed together with their answer
// records, and the other two move to positions 1 and 2. The vote for the 30-day booth goes with
// it. Only "today" is left unvoted.
TEST_F(StartupTest, ExpiryRemovesBoothsOfTheLimitAndOlder) {
    Cfg.BoothExpiryDays = 30;
    WriteFile(
        "VADEVOZ.IDX",
        BoothBytes({MakeBooth("31 days", 1, kToday - 31), MakeBooth("30 days", 2, kToday - 30),
                    MakeBooth("29 days", 3, kToday - 29), MakeBooth("today", 4, kToday)}));
    WriteFile("VADEVOZ.ASR", test::AnswerBytes({MakeAnswers("a"), MakeAnswers("b"),
                                                MakeAnswers("c"), MakeAnswers("d")}));
    WriteFile("VADEVOZ.USR", UserBytes({MakeUser("John Smith", "", {{2, 1}, {3, 2}})}));
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"29 days", "today"}));
    EXPECT_EQ(test::ReadBooths(ReadFile("VADEVOZ.IDX")).size(), 2u);
    EXPECT_EQ(test::ReadAnswers(ReadFile("VADEVOZ.ASR")).size(), 2u);
    // The vote in the 29-day booth moved down with it.
    EXPECT_EQ(Votes.CurrentUser.Voted[1], 2);
    EXPECT_EQ(Votes.UnvotedCount, 1);
}

// When the index is empty, or expiry empties it, start-up writes one default booth and its
// answers. It then logs that once and counts the new booth as unvoted.
TEST_F(StartupTest, DefaultBoothWhenNoBoothIsLeft) {
    const struct {
        const char* Name;
        std::string Index;
        std::uint8_t ExpiryDays;
    } cases[] = {
        {"empty index", "", 0},
        {"every booth expires", BoothBytes({MakeBooth("Old", 1, kToday - 90)}), 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        test::ResetAllState();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
        Caller.LocalMode = true;
        Cfg.BoothExpiryDays = c.ExpiryDays;
        WriteFile("VADEVOZ.IDX", c.Index);
        // The answer file holds one record when there is a booth, matching the index.
        WriteFile("VADEVOZ.ASR", c.Index.empty() ? "" : test::AnswerBytes({MakeAnswers("old")}));
        // The log is emptied for each case, so LogCount sees only this run's line.
        WriteFile(LogFilePath().substr(Dir().size()), "");
        EXPECT_EQ(Run(), -1);

        // The expected booth and answers are built by hand and compared byte for byte with what
        // start-up wrote.
        BoothRecord b = MakeBooth("BBS Activities", 1, kToday);
        b.Question1 = "I call this BBS for the...";
        b.Creator = "ZAV-Vote";
        const AnswerRecord a = test::MakeAnswerRecord(
            {{"Files!", 0}, {"Onlines!", 0}, {"Messages!", 0}, {"Files & Messages!", 0}});
        EXPECT_EQ(ReadFile("VADEVOZ.IDX"), EncodeBooth(b));
        EXPECT_EQ(ReadFile("VADEVOZ.ASR"), EncodeAnswers(a));
        EXPECT_EQ(Votes.BoothCount, 1);
        EXPECT_EQ(LogCount("Default booth \"BBS Activities\" created."), 1);
        EXPECT_EQ(Votes.UnvotedCount, 1);
    }
}

// In run modes 1 and 4, a caller who has voted in both booths ends the run with 0. A missing vote
// in B2 keeps the run going, and mode 0 keeps going even with every vote cast.
TEST_F(StartupTest, AutomaticRunEndsWhenNothingIsNew) {
    WriteFile("VADEVOZ.IDX", BoothBytes({MakeBooth("B1", 1, kToday), MakeBooth("B2", 2, kToday)}));
    WriteFile("VADEVOZ.ASR", test::AnswerBytes({MakeAnswers("a"), MakeAnswers("b")}));
    const struct {
        std::uint8_t RunMode;
        std::vector<UserRecord> Users;
        int Exit;
    } cases[] = {
        {1, {MakeUser("John Smith", "", {{1, 1}, {2, 2}})}, 0},
        {4, {MakeUser("John Smith", "", {{1, 1}, {2, 2}})}, 0},
        {1, {MakeUser("John Smith", "", {{1, 1}})}, -1},
        {0, {MakeUser("John Smith", "", {{1, 1}, {2, 2}})}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.RunMode));
        test::ResetAllState();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
        Caller.LocalMode = true;
        Cfg.RunMode = c.RunMode;
        WriteFile("VADEVOZ.USR", UserBytes(c.Users));
        EXPECT_EQ(Run(), c.Exit);
    }
}

// Only a name with no path separator and no empty value is loaded. No NOPE file exists here, so a
// load attempt ends the run, and Run() differing from -1 shows the load was tried.
TEST_F(StartupTest, CallersLanguageIsLoadedOnlyByAPlainName) {
    const struct {
        const char* Language;
        bool Loaded; // no such file here: loading it ends the session
    } cases[] = {{"NOPE", true}, {"../NOPE", false}, {"a\\b", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        test::ResetAllState();
        Door.DataPath = Dir();
        Caller.UserName = "John Smith";
        Caller.LocalMode = true;
        UserRecord me = MakeUser("John Smith", "");
        me.Language = c.Language;
        WriteFile("VADEVOZ.USR", UserBytes({me}));
        EXPECT_EQ(Run() != -1, c.Loaded);
    }
}

// With 255 records the caller file is full. The new caller is turned away with exit 0, nothing is
// written, and one log line explains why.
TEST_F(StartupTest, NewCallerIsTurnedAwayWhenTheCallerFileIsFull) {
    std::vector<UserRecord> users;
    for (int i = 0; i < 255; ++i)
        users.push_back(MakeUser("Caller " + std::to_string(i), ""));
    WriteFile("VADEVOZ.USR", UserBytes(users));
    const std::string before = ReadFile("VADEVOZ.USR");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile("VADEVOZ.USR"), before);
    EXPECT_EQ(LogCount("John Smith could not be added: the caller file is full."), 1);
    // A caller who has a record still gets in.
    Caller.UserName = "Caller 100";
    // The reset clears the caller's name, so it is set again below.
    test::ResetAllState();
    Door.DataPath = Dir();
    Caller.UserName = "Caller 100";
    Caller.LocalMode = true;
    EXPECT_EQ(Run(), -1);
}

} // namespace
} // namespace zv
