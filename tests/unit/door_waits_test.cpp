// The door's waits under the test clock: a wait sleeps until its nearest deadline instead of
// waking in a fixed rhythm, and no bad input or fault makes it spin (wake again and again with
// nothing to do) or stall (miss a deadline): a caller's flood, a caller who stops reading, a
// console that disappears, a signal during a wait, the clock stepping back or forward.
// platform::WaitsSoFar() counts the wake-ups; the test clock advances only while a wait sleeps.
#include "comm/fossil.h"
#include "comm/link_filter.h"
#include "comm/port_switch.h"
#include "comm/uart.h"
#include "input_test_support.h"
#include "platform/poll.h"
#include "platform/system.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;

class WaitTest : public test::InputDoorTest {
  protected:
    void SetUp() override {
        InputDoorTest::SetUp();
        platform::InstallSignalHandlers();
        platform::ClearHangupSignal();
        start_ = platform::MonotonicMs();
        waits_ = platform::WaitsSoFar();
    }
    void TearDown() override {
        platform::ClearHangupSignal();
        ResetFossilLink();
        for (int fd : fds_)
            ::close(fd);
        InputDoorTest::TearDown();
    }
    // Test-clock seconds and wake-ups since the test began.
    double Seconds() const { return (platform::MonotonicMs() - start_) / 1000.0; }
    std::uint64_t Waits() const { return platform::WaitsSoFar() - waits_; }
    int WaitForKey() {
        return ExitCodeOf([] { GetKey(); });
    }

    // The caller on one end of a socket pair (the link driver), the test holding the other.
    // The door's side takes at most a few KB before the caller must read.
    int LinkOnSocket() {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        const int small = 4096;
        ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        fds_ = {sv[0], sv[1]};
        RemoveFakePort();
        FossilAttach(sv[0], sv[0]);
        CommSelectFossil();
        CommOpen(1);
        EXPECT_TRUE(zv::Port.PortOpenOk);
        return sv[1];
    }

    std::int64_t start_ = 0;
    std::uint64_t waits_ = 0;
    std::vector<int> fds_;
};

// ---- a wait sleeps until its deadline ----

struct DeadlineCase {
    const char* Name;
    std::uint16_t Timeout;
    std::int16_t TimeLeft;
    double EndsAfter; // seconds
    const char* Logged;
};
class IdleWaitTest : public WaitTest, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(IdleWaitTest, WakesOnlyForItsDeadlines) {
    const DeadlineCase& c = GetParam();
    Cfg.InactivityTimeout = c.Timeout;
    Caller.TimeLeft = c.TimeLeft;
    EXPECT_EQ(WaitForKey(), 0);
    EXPECT_NE(Log().find(c.Logged), std::string::npos) << Log();
    // Neither early nor late ...
    EXPECT_GE(Seconds(), c.EndsAfter);
    EXPECT_LT(Seconds(), c.EndsAfter + 1.5);
    // ... and with the sysop's console unseen, one wake-up a minute at most (a 10 ms rhythm
    // would have made tens of thousands).
    EXPECT_LE(Waits(), c.EndsAfter / 60 + 4);
}

INSTANTIATE_TEST_SUITE_P(Deadlines, IdleWaitTest,
                         ::testing::Values(DeadlineCase{"idle", 300, 60, 300, "Caller was idle."},
                                           DeadlineCase{"time", 0, 3, 180, "Your time is up"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WaitTest, AKeyQueuedBehindAConsumedSysopKeyIsTakenWithoutWaiting) {
    ConsoleScan(ScanPgUp);
    Console("x");
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(Status.TimeAdjust, 5);
    EXPECT_EQ(Waits(), 0u);
}

// ---- a key already read is never slept on ----

// The key arrives while the door goes to sleep: the pump at the start of the time slice reads
// it, and the wait must act on it rather than sleep on the now empty descriptor.
struct ArrivingCase {
    const char* Name;
    bool Pause; // a pause's time slice with a deadline of its own (as a prompt's spinner)
};
class ArrivingKeyTest : public WaitTest, public ::testing::WithParamInterface<ArrivingCase> {};

TEST_P(ArrivingKeyTest, IsTakenWithoutSleeping) {
    // Each pump lets the next piece arrive: nothing at the key wait's first look, the key at
    // the pump inside the time slice.
    Port().Arriving = {"", "k"};
    if (GetParam().Pause) {
        ASSERT_FALSE(KeyWaiting());
        GiveTimeSlice(platform::MonotonicMs() + 100);
        EXPECT_TRUE(KeyWaiting());
    }
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(Seconds(), 0.0) << "the door slept with the key in memory";
    EXPECT_EQ(Waits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, ArrivingKeyTest,
                         ::testing::Values(ArrivingCase{"KeyWait", false},
                                           ArrivingCase{"Pause", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WaitTest, ABurstOfTenThousandKeysIsReadWithoutASleep) {
    std::string burst;
    for (int i = 0; i < 10000; ++i)
        burst.push_back(static_cast<char>('a' + i % 26));
    Port().Arriving = {"", burst.substr(0, 1), burst.substr(1)};
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(GetKey(), static_cast<std::uint8_t>(burst[i])) << i;
    EXPECT_EQ(Seconds(), 0.0);
    EXPECT_EQ(Waits(), 0u);
}

// Input that makes no key, more than the link driver reads ahead, then one key: all of it is
// consumed as it comes, and the key is answered without the door ever sleeping on it.
struct NoKeyCase {
    const char* Name;
    bool Telnet;
    bool Utf8;
    std::string Unit; // repeated to make the flood
    int Times;
};
class NoKeyFloodTest : public WaitTest, public ::testing::WithParamInterface<NoKeyCase> {};

TEST_P(NoKeyFloodTest, NeverFillsTheReadAheadOrHoldsBackTheKey) {
    const NoKeyCase& c = GetParam();
    Filter.Telnet = c.Telnet;
    Filter.Utf8 = c.Utf8;
    const int peer = LinkOnSocket();
    int big = 1 << 20;
    ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::fcntl(peer, F_SETFL, O_NONBLOCK);
    std::string flood;
    for (int i = 0; i < c.Times; ++i)
        flood += c.Unit;
    ASSERT_GT(flood.size(), 16384u) << "several times the read-ahead";
    flood += "k";
    std::size_t sent = 0;
    while (sent < flood.size()) {
        const long n = ::write(peer, flood.data() + sent, flood.size() - sent);
        ASSERT_GT(n, 0) << "the socket took only " << sent << " bytes";
        sent += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(Seconds(), 0.0) << "a wait slept with input in memory";
    EXPECT_LE(Waits(), flood.size() / 4096 + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, NoKeyFloodTest,
    ::testing::Values(NoKeyCase{"TelnetNop", true, false, "\xff\xf1", 12000},
                      NoKeyCase{"Nul", false, false, std::string(1, '\0'), 30000},
                      NoKeyCase{"Utf8NotInCp437", false, true, "\xe2\x82\xac", 8000}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- bad input and faults ----

TEST_F(WaitTest, ACallersFloodNeverWakesAPause) {
    const int peer = LinkOnSocket();
    ::fcntl(peer, F_SETFL, O_NONBLOCK);
    const std::string flood(65536, 'x');
    std::size_t sent = 0;
    for (long n; (n = ::write(peer, flood.data(), flood.size())) > 0;)
        sent += static_cast<std::size_t>(n);
    ASSERT_GT(sent, 8192u) << "more than the link driver reads ahead";
    Delay(1000);
    EXPECT_GE(Seconds(), 1.0);
    EXPECT_LE(Waits(), 2u);
    // The flood is still there for the key waits, in order.
    EXPECT_EQ(GetKey(), 'x');
}

struct StalledCase {
    const char* Name;
    std::uint16_t Timeout;
    std::int16_t TimeLeft;
    bool Kick;
    double DecidedAfter; // when the session decides to end, in seconds
    const char* Logged;
};
class StalledCallerTest : public WaitTest, public ::testing::WithParamInterface<StalledCase> {};

TEST_P(StalledCallerTest, CannotHoldOffTheEndOfTheSession) {
    const StalledCase& c = GetParam();
    LinkOnSocket(); // the caller never reads
    Cfg.InactivityTimeout = c.Timeout;
    Caller.TimeLeft = c.TimeLeft;
    if (c.Kick) ConsoleScan(ScanAltT);
    // A long screen: the door waits inside its output for a caller who does not read, gives
    // the output a few seconds once the session is ending, then drops it.
    CommSendString(std::string(1 << 20, 'a'));
    EXPECT_GE(Seconds(), c.DecidedAfter);
    EXPECT_LE(Seconds(), c.DecidedAfter + 4.5);
    // The end itself follows at the next key wait, its own output dropped in time too.
    EXPECT_EQ(WaitForKey(), 0);
    EXPECT_NE(Log().find(c.Logged), std::string::npos) << Log();
    EXPECT_LE(Seconds(), c.DecidedAfter + 8);
    EXPECT_LE(Waits(), c.DecidedAfter + 20);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StalledCallerTest,
    ::testing::Values(StalledCase{"idle", 10, 60, false, 10, "Caller was idle."},
                      StalledCase{"time", 0, 1, false, 60, "Your time is up"},
                      StalledCase{"kick", 0, 60, true, 0, "Sysop kicked the caller."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WaitTest, OutputAfterTheSessionDecidedToEndGetsAFewSeconds) {
    LinkOnSocket();
    BeginSessionEnd();
    CommSendString(std::string(1 << 20, 'a'));
    CommFlush();
    EXPECT_LE(Seconds(), 3.5);
    EXPECT_TRUE(Link.Pending.empty()) << "dropped, not kept for later";
}

TEST_F(WaitTest, OnTheSerialDeviceToo) {
    // The caller's modem is the far end of a pty that nobody reads.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fds_ = {master, slave};
    ::setenv("ZAVVOTE_COM1", ::ttyname(slave), 1);
    RemoveFakePort();
    UartInit();
    CommSelectInternal();
    CommOpen(1);
    ::unsetenv("ZAVVOTE_COM1");
    ASSERT_TRUE(zv::Port.PortOpenOk);
    BeginSessionEnd();
    CommSendString(std::string(1 << 20, 'a'));
    CommFlush();
    EXPECT_LE(Seconds(), 3.5);
    EXPECT_TRUE(Uart.Ports[0].Status & TxEmpty) << "dropped, not kept for later";
    CommClose(1);
}

struct SignalCase {
    const char* Name;
    bool Local;
    int Signal;
    bool Ends;
};
class SignalWaitTest : public WaitTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalWaitTest, WakesTheWait) {
    const SignalCase& c = GetParam();
    Caller.LocalMode = c.Local;
    Cfg.InactivityTimeout = 120;
    platform::InstallSignalFlag(SIGUSR1);
    ::raise(c.Signal);
    EXPECT_EQ(WaitForKey(), 0);
    const bool carrierLost = Log().find("Carrier lost.") != std::string::npos;
    EXPECT_EQ(carrierLost, c.Ends) << Log();
    if (c.Ends) {
        EXPECT_LT(Seconds(), 1.0) << "at once, not at the next deadline";
    } else {
        // Woken once, then asleep again until the idle timeout: no spin on the signal.
        EXPECT_TRUE(platform::TakeSignal(SIGUSR1));
        EXPECT_GE(Seconds(), 120.0);
        EXPECT_LE(Waits(), 8u);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWaitTest,
                         ::testing::Values(SignalCase{"TermWithCaller", false, SIGTERM, true},
                                           SignalCase{"HangupLocal", true, SIGHUP, true},
                                           SignalCase{"TermLocal", true, SIGTERM, true},
                                           SignalCase{"OtherFlagged", true, SIGUSR1, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WaitTest, ALocalSessionWhoseConsoleDisappearsEndsAsALostCarrier) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fds_ = {slave};
    Caller.LocalMode = true;
    Cfg.InactivityTimeout = 0;
    ConsoleOpen(slave, slave);
    ::close(master); // the sysop's terminal goes away
    EXPECT_EQ(WaitForKey(), 0);
    EXPECT_NE(Log().find("Carrier lost."), std::string::npos) << Log();
    EXPECT_LE(Waits(), 2u);
    ConsoleClose();
}

struct StepCase {
    const char* Name;
    double Step;
    double EndsAfter; // seconds of test clock after the step
};
class ClockStepTest : public WaitTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClockStepTest, NeitherSpinsNorStallsTheIdleTimeout) {
    const StepCase& c = GetParam();
    Caller.TimeLeft = 999;
    Cfg.InactivityTimeout = 300;
    platform::AdvanceClock(c.Step);
    start_ = platform::MonotonicMs();
    EXPECT_EQ(WaitForKey(), 0);
    EXPECT_NE(Log().find("Caller was idle."), std::string::npos) << Log();
    EXPECT_GE(Seconds(), c.EndsAfter);
    EXPECT_LT(Seconds(), c.EndsAfter + 1.5);
    EXPECT_LE(Waits(), c.EndsAfter / 60 + 4);
}

// Set back ten minutes, the idle spell counts from the step; set forward an hour, it is over.
INSTANTIATE_TEST_SUITE_P(Steps, ClockStepTest,
                         ::testing::Values(StepCase{"Back", -600, 300},
                                           StepCase{"Forward", 3600, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zv
