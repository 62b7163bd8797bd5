#include "input_test_support.h"

#include "door/text_routines.h"
#include "main/session.h"
#include "votedb/journal.h"
#include "votedb/vote_db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace zv {
namespace {

using test::ExitCodeOf;

class SessionTest : public test::InputDoorTest {
  protected:
    void SetUp() override {
        InputDoorTest::SetUp();
        Door.DataPath = Dir();
    }
    void At(int hour, int minute) {
        platform::SetClock({2026, 12, 12, hour, minute, 0, 0, 6});
        Door.SessionStart = {static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute),
                             0};
        In.LastKeyTime = ClockSeconds();
    }
    static std::int32_t Today() { return DayNumberOfDate(2026, 12, 12); }
    static std::string Stamp(std::int32_t day, std::uint16_t minute) {
        std::string s(6, '\0');
        std::memcpy(s.data(), &day, 4);
        std::memcpy(s.data() + 4, &minute, 2);
        return s;
    }
};

TEST_F(SessionTest, EndStampRollsOverOnlyPastMinute1440) {
    struct Case {
        int Hour, Minute, TimeLeft;
        int DayOffset, EndMinute;
    } cases[] = {
        {23, 0, 60, 0, 1440}, // 1440 itself stays on the day
        {23, 0, 61, 1, 1},      {0, 10, 0, 0, 10}, {22, 30, 3000, 3, 30},
        {0, 10, -30, -1, 1420}, // no time left: the end is in the past, not days ahead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Hour) + ":" + std::to_string(c.Minute) + " +" +
                     std::to_string(c.TimeLeft));
        At(c.Hour, c.Minute);
        Caller.TimeLeft = static_cast<std::int16_t>(c.TimeLeft);
        InUseStamp s = SessionEndStamp();
        EXPECT_EQ(s.EndDay, Today() + c.DayOffset);
        EXPECT_EQ(s.EndMinute, c.EndMinute);
    }
}

TEST_F(SessionTest, InUseCheckByTheLockNotTheStoredEndTime) {
    // Another node's session holds the lock on INUSE.FLG while it runs; the end time in the
    // file decides nothing: a file left by a crash is free, an extended session is not.
    struct Case {
        const char* Name;
        std::string Stored; // "" = no file
        bool Held;
    } cases[] = {
        {"no lock file", "", false},
        {"crashed session that would end tomorrow", Stamp(Today() + 1, 0), false},
        {"ends this very minute, crashed", Stamp(Today(), 14 * 60 + 30), false},
        {"short file", std::string("\x01\x02\x03", 3), false},
        {"running, ends tomorrow", Stamp(Today() + 1, 0), true},
        {"running, time extended past its stamp", Stamp(Today() - 1, 1440), true},
        {"running, short file", std::string("\x01", 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSessionState();
        At(14, 30);
        Caller.TimeLeft = 60;
        Cfg.RunMode = 1; // no notice to wait on
        std::remove((Dir() + "INUSE.FLG").c_str());
        if (!c.Stored.empty()) WriteFile("INUSE.FLG", c.Stored);
        platform::LockFile other;
        if (c.Held) {
            ASSERT_EQ(other.Open(PathOf("INUSE.FLG")), 0);
            ASSERT_TRUE(other.TryLock(platform::LockKind::Exclusive));
        }
        int code = ExitCodeOf([] { CheckInUse(); });
        EXPECT_EQ(code, c.Held ? 0 : -1);
        // A free door now holds this session's end and its lock; a refused session leaves
        // the file as it was.
        EXPECT_EQ(ReadFile("INUSE.FLG"), c.Held ? c.Stored : Stamp(Today(), 15 * 60 + 30));
        EXPECT_EQ(Session.InUseLock.Held(), !c.Held);
        EXPECT_FALSE(Exists(Cfg.FileBaseName + ".LOG"));
    }
    ResetSessionState();
}

// zavvote-db holds the door for a moment: a session starting meanwhile waits for it and
// gets in, instead of turning its caller away; the tool's INUSE.FLG (made for its hold) is
// gone with it and the session's own takes its place.
TEST_F(SessionTest, ASessionWaitsForAToolsHoldOnTheDoor) {
    At(14, 30);
    Caller.TimeLeft = 60;
    Cfg.RunMode = 1;
    std::remove((Dir() + "INUSE.FLG").c_str());
    auto hold = std::make_unique<DoorHold>();
    ASSERT_EQ(hold->Take(Dir(), "VADEVOZ"), DoorHold::Result::Held);
    ASSERT_EQ(ReadFile("INUSE.FLG"), std::string(kToolHoldStamp));
    std::thread tool([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hold.reset();
    });
    const int code = ExitCodeOf([] { CheckInUse(); });
    tool.join();
    EXPECT_EQ(code, -1) << "the session was turned away";
    EXPECT_TRUE(Session.InUseLock.Held());
    EXPECT_TRUE(Session.InUseLock.StillNamed());
    EXPECT_EQ(ReadFile("INUSE.FLG"), Stamp(Today(), 15 * 60 + 30));
    ResetSessionState();
}

TEST_F(SessionTest, InUseNoticeWaitsForAKeyInTheInteractiveRun) {
    At(14, 30);
    Caller.TimeLeft = 60;
    WriteFile("INUSE.FLG", Stamp(Today(), 1440));
    platform::LockFile other;
    ASSERT_EQ(other.Open(PathOf("INUSE.FLG")), 0);
    ASSERT_TRUE(other.TryLock(platform::LockKind::Exclusive));
    Port().Receive("x");
    EXPECT_EQ(ExitCodeOf([] { CheckInUse(); }), 0);
    EXPECT_NE(Port().Sent.find("Please Try Again Later."), std::string::npos);
    EXPECT_NE(Port().Sent.find("Press Any Key To Continue [ ]"), std::string::npos);
    EXPECT_TRUE(Port().Incoming.empty());

    // The sysop's own notice replaces the fixed text.
    WriteFile("INUSE.ANS", "Busy, come back later");
    Port().Sent.clear();
    Port().Receive("x");
    EXPECT_EQ(ExitCodeOf([] { CheckInUse(); }), 0);
    EXPECT_NE(Port().Sent.find("Busy, come back later"), std::string::npos);
    EXPECT_EQ(Port().Sent.find("Please Try Again Later."), std::string::npos);
}

TEST_F(SessionTest, ASessionRefusedAtTheInUseNoticeNeverRemovesTheLockNorLogs) {
    // However the refused session ends while its notice waits (the caller hangs up or sits
    // idle), the running node's lock stays and nothing is logged (the session never began);
    // a session that found the door free removes the lock and logs its end.
    struct Case {
        const char* Name;
        bool Held;
        bool HangUp;
        bool LockLeft;
    } cases[] = {
        {"hang-up at the notice", true, true, true},
        {"idle at the notice", true, false, true},
        {"free door, then a hang-up", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Door = DoorState{};
        Door.DataPath = Dir();
        Caller.LocalMode = false;
        Caller.GraphicsMode = 3;
        At(14, 30);
        Caller.TimeLeft = 60;
        Cfg.InactivityTimeout = 1;
        Port().Carrier = !c.HangUp;
        ResetSessionState();
        WriteFile("INUSE.FLG", Stamp(Today(), 1440));
        platform::LockFile other;
        if (c.Held) {
            ASSERT_EQ(other.Open(PathOf("INUSE.FLG")), 0);
            ASSERT_TRUE(other.TryLock(platform::LockKind::Exclusive));
        }
        EXPECT_EQ(ExitCodeOf([] {
                      CheckInUse();
                      PutString("menu"); // the free session's next output
                  }),
                  0);
        EXPECT_EQ(Exists("INUSE.FLG"), c.LockLeft);
        const std::string log = Exists("VADEVOZ.LOG") ? ReadFile("VADEVOZ.LOG") : "";
        EXPECT_EQ(log.find("exited ZAV-Vote.") != std::string::npos, !c.LockLeft) << log;
        EXPECT_EQ(log.empty(), c.LockLeft) << log;
        std::filesystem::remove(PathOf("VADEVOZ.LOG"));
    }
}

TEST_F(SessionTest, EntryLineSuffixes) {
    struct Case {
        bool Local;
        int RunMode;
        const char* Line;
    } cases[] = {
        {true, 0, "Anna Caller entered ZAV-Vote.  [Local]"},
        {false, 0, "Anna Caller entered ZAV-Vote.  [2400 baud]"},
        {false, 1, "Anna Caller entered ZAV-Vote.  [2400 baud]  [AutoVote]"},
        {true, 4, "Anna Caller entered ZAV-Vote.  [Local]  [AutoVote]"},
    };
    for (const Case& c : cases) {
        Caller.LocalMode = c.Local;
        Cfg.RunMode = static_cast<std::uint8_t>(c.RunMode);
        LogEntry();
        EXPECT_NE(Log().find(c.Line), std::string::npos) << c.Line;
    }
}

TEST_F(SessionTest, MenuWidthCountsTheAboutItemOnlyWhenItIsShown) {
    test::SetLanguageStrings({{3, "Vote"}, {8, "Setup"}, {14, "About This Voting Door"}});
    Cfg.AliasesEnabled = false;
    Votes.SingleLanguage = true;
    ComputeMenuWidth();
    EXPECT_EQ(Session.MenuWidth, 22 + 2);
    Cfg.AliasesEnabled = true;
    ComputeMenuWidth();
    EXPECT_EQ(Session.MenuWidth, 5 + 2);
}

} // namespace
} // namespace zv
