/*
 * Checks platform::LockFile and the file helpers next to it on real files, standing in other nodes
 * with a second LockFile in the same process or with forked children. A child takes the lock and
 * writes one byte to a pipe, and the parent's blocking read of that byte orders the test after the
 * lock is held; waiters report back through a pipe as raw structs. The tests cover how readers and
 * writers exclude each other, that a killed holder frees its lock, and that LockWithin blocks in
 * the kernel and keeps its time limit even when a signal makes the door's clock jump. Later tests
 * cover the global cap on waits, noticing an unlinked file, atomic replacement and refusal of
 * anything that is not a regular file.
 */
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zv {
namespace {

using platform::LockFile;
using platform::LockKind;

class PlatformLocksTest : public test::DoorTest {};

// Each LockFile is its own open file: two of them in one process exclude each other as two
// nodes would.
TEST_F(PlatformLocksTest, KindsExcludeAsReadersAndWriters) {
    const std::string path = PathOf("INUSE.FLG");
    LockFile a, b;
    ASSERT_EQ(a.Open(path), 0);
    ASSERT_EQ(b.Open(path), 0);
    EXPECT_FALSE(platform::IsLockedByOther(path));

    ASSERT_TRUE(a.TryLock(LockKind::Shared));
    EXPECT_TRUE(b.TryLock(LockKind::Shared));
    // Exclusive is refused while a holds shared, even though b holds shared itself.
    EXPECT_FALSE(b.TryLock(LockKind::Exclusive)) << "a still reads";
    EXPECT_TRUE(platform::IsLockedByOther(path));
    a.Unlock();
    // With a gone, b's shared lock is upgraded in place because b is the only holder left.
    EXPECT_TRUE(b.TryLock(LockKind::Exclusive)) << "a shared lock converts when alone";
    EXPECT_FALSE(a.TryLock(LockKind::Shared));
    EXPECT_FALSE(a.TryLock(LockKind::Exclusive));
    // Closing b drops its lock without an explicit Unlock.
    b.Close();
    EXPECT_FALSE(platform::IsLockedByOther(path));
    EXPECT_TRUE(a.TryLock(LockKind::Exclusive));
}

TEST_F(PlatformLocksTest, KilledHolderLeavesNoLockAndWaitsAreBounded) {
    const std::string path = PathOf("VADEVOZ.DBL");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LockFile held;
        if (held.Open(path) != 0 || !held.TryLock(LockKind::Exclusive)) ::_exit(1);
        [[maybe_unused]] ssize_t w = ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    LockFile mine;
    ASSERT_EQ(mine.Open(path), 0);
    EXPECT_TRUE(platform::IsLockedByOther(path));
    auto start = std::chrono::steady_clock::now();
    // While the child holds the lock, a 150 ms wait must fail after at least 140 ms, which leaves
    // 10 ms for timer slack, and well under 2 s.
    EXPECT_FALSE(mine.LockWithin(LockKind::Shared, 150));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    EXPECT_LT(waited, std::chrono::seconds(2));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL gives the child no chance to unlock, so the lock must go away with its process for
    // this check and the next wait to pass.
    EXPECT_FALSE(platform::IsLockedByOther(path));
    EXPECT_TRUE(mine.LockWithin(LockKind::Exclusive, 1000));
    ::close(ready[0]);
    ::close(ready[1]);
}

// Monotonic milliseconds, so wall-clock or door-clock changes do not move it; 5 s and 250000000 ns
// give 5250.
std::int64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Counts the times this process blocked and was woken; a waiter that polled would add one per nap.
long VoluntarySwitches() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// CPU time used by this process in ms, which tells a blocked waiter from a spinning one.
double CpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A process holding the lock until it is killed; returns its pid once it holds it.
pid_t HolderProcess(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
        LockFile held;
        if (held.Open(path) != 0 || !held.TryLock(LockKind::Exclusive)) ::_exit(1);
        [[maybe_unused]] ssize_t w = ::write(ready[1], "x", 1);
        // Only a signal ends the holder; the parent gets its pid after the one-byte ready message,
        // and both pipe ends are closed afterwards.
        for (;;)
            ::pause();
    }
    char c = 0;
    const bool holds = child > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    return holds ? child : -1;
}

// What a waiting node reports: whether it got the lock, when (monotonic ms), and how often it
// woke up while it waited.
struct WaiterReport {
    bool Got = false;
    std::int64_t AtMs = 0;
    long Wakeups = 0;
};

TEST_F(PlatformLocksTest, WaitersSleepInTheKernelAndGoOnTheMomentAKilledHolderLetsGo) {
    const std::string path = PathOf("VADEVOZ.DBL");
    const pid_t holder = HolderProcess(path);
    ASSERT_GT(holder, 0);
    constexpr int kWaiters = 3;
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    std::vector<pid_t> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        const pid_t w = ::fork();
        ASSERT_GE(w, 0);
        if (w == 0) {
            LockFile mine;
            WaiterReport r;
            if (mine.Open(path) == 0) {
                const long before = VoluntarySwitches();
                // Waiter 0 asks for shared and the rest for exclusive, so they cannot all hold the
                // lock at once; the 20 s limit is far above the checks, so only the holder's death
                // can end the wait in time.
                r.Got = mine.LockWithin(i == 0 ? LockKind::Shared : LockKind::Exclusive, 20000);
                r.AtMs = NowMs();
                r.Wakeups = VoluntarySwitches() - before;
            }
            [[maybe_unused]] ssize_t n = ::write(reports[1], &r, sizeof r);
            ::_exit(0); // lets the lock go for the next waiter
        }
        waiters.push_back(w);
    }
    // The waiters wait a while: a waiter that napped would wake tens of times meanwhile.
    ::usleep(400 * 1000);
    // Taken before the kill, so every AtMs reported must be at or after it.
    const std::int64_t killedAt = NowMs();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    for (int i = 0; i < kWaiters; ++i) {
        WaiterReport r;
        ASSERT_EQ(::read(reports[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
        EXPECT_TRUE(r.Got);
        EXPECT_GE(r.AtMs, killedAt);
        // Long before the waiters' own limit of 20 s (a loose bound: the machine is shared).
        EXPECT_LT(r.AtMs - killedAt, 5000);
        // A few switches cover the wakeup at handoff; the 400 ms sleep above would add many if the
        // waiter napped and rechecked.
        EXPECT_LE(r.Wakeups, 4) << "the waiter woke up again and again instead of blocking";
    }
    for (pid_t w : waiters)
        ::waitpid(w, nullptr, 0);
    ::close(reports[0]);
    ::close(reports[1]);
}

// The door's clock stepping (and the signal that carries the step) during a lock wait neither
// ends the wait early nor stretches it, nor makes the waiter spin.
double gStep = 0;
// Signal handler that jumps the door's clock by gStep seconds; gStep is global because a handler
// takes only the signal number.
void StepTheClock(int) {
    platform::AdvanceClock(gStep);
}

struct LockStepCase {
    // Also names each instantiated test.
    const char* Name;
    double Step;   // seconds the door's clock jumps during the wait
    bool Released; // the holder lets go after 600 ms (else it holds on)
    int LimitMs;   // the wait's own limit
};
class LockClockStepTest : public PlatformLocksTest,
                          public ::testing::WithParamInterface<LockStepCase> {};

TEST_P(LockClockStepTest, NeitherSpinsNorStalls) {
    const LockStepCase& c = GetParam();
    const std::string path = PathOf("VADEVOZ.DBL");
    gStep = c.Step;
    struct sigaction sa {
    }, old{};
    // sa_mask is empty, so no other signal is blocked while the handler runs; the previous action
    // is kept in old and restored after the wait.
    sa.sa_handler = StepTheClock;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGUSR2, &sa, &old); // no SA_RESTART: the step interrupts the wait
    const pid_t parent = ::getpid();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        LockFile held;
        if (held.Open(path) != 0 || !held.TryLock(LockKind::Exclusive)) ::_exit(1);
        [[maybe_unused]] ssize_t w = ::write(ready[1], "x", 1);
        // Three signals 150 ms apart, then 150 ms more: 600 ms after the ready byte the holder
        // either exits, freeing the lock, or pauses until killed.
        for (int i = 0; i < 3; ++i) {
            ::usleep(150 * 1000);
            ::kill(parent, SIGUSR2);
        }
        ::usleep(150 * 1000);
        if (c.Released) ::_exit(0);
        for (;;)
            ::pause();
    }
    char ch = 0;
    ASSERT_EQ(::read(ready[0], &ch, 1), 1);
    LockFile mine;
    ASSERT_EQ(mine.Open(path), 0);
    const std::int64_t start = NowMs();
    const double cpuBefore = CpuMs();
    const bool got = mine.LockWithin(LockKind::Exclusive, c.LimitMs);
    const std::int64_t waited = NowMs() - start;
    const double cpu = CpuMs() - cpuBefore;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::sigaction(SIGUSR2, &old, nullptr);
    ::close(ready[0]);
    ::close(ready[1]);

    // Released cases must wait until near the 600 ms release (550 allows slack); timed-out cases
    // must last the full limit, so the 800 ms case ends no sooner than 780 ms and before 2300 ms,
    // whichever way the clock jumped.
    EXPECT_EQ(got, c.Released);
    if (c.Released) {
        EXPECT_GE(waited, 550);
    } else {
        EXPECT_GE(waited, c.LimitMs - 20) << "the wait ended early";
    }
    EXPECT_LT(waited, c.LimitMs + 1500) << "the wait outlived its limit";
    // Under 100 ms of CPU over a wait of up to several seconds means the waiter blocked instead of
    // looping.
    EXPECT_LT(cpu, 100.0) << "the waiter spun";
}

// Each one-hour jump, forward and back, is paired once with a holder that lets go within a 5 s
// limit and once with a holder that outlasts an 800 ms limit.
INSTANTIATE_TEST_SUITE_P(Steps, LockClockStepTest,
                         ::testing::Values(LockStepCase{"ForwardThenTaken", 3600, true, 5000},
                                           LockStepCase{"BackThenTaken", -3600, true, 5000},
                                           LockStepCase{"ForwardThenTimesOut", 3600, false, 800},
                                           LockStepCase{"BackThenTimesOut", -3600, false, 800}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PlatformLocksTest, TestsCanCapEveryLockWait) {
    const std::string path = PathOf("VADEVOZ.DBL");
    LockFile other, mine;
    ASSERT_EQ(other.Open(path), 0);
    ASSERT_TRUE(other.TryLock(LockKind::Exclusive));
    ASSERT_EQ(mine.Open(path), 0);
    // The cap of 50 overrides the 60 s asked for below, so the wait fails well under 2 s; after
    // ResetAllState and the unlock, a 60 s wait on the free lock succeeds.
    platform::CapLockWaits(50);
    const std::int64_t start = NowMs();
    EXPECT_FALSE(mine.LockWithin(LockKind::Exclusive, 60000));
    EXPECT_LT(NowMs() - start, 2000);
    test::ResetAllState();
    other.Unlock();
    EXPECT_TRUE(mine.LockWithin(LockKind::Exclusive, 60000)) << "a free lock is taken at once";
}

TEST_F(PlatformLocksTest, ALockOnAnUnlinkedOrReplacedFileIsNoticed) {
    const std::string path = PathOf("INUSE.FLG");
    LockFile a;
    ASSERT_EQ(a.Open(path), 0);
    // StillNamed turns false once the path is removed and stays false when a new file takes the
    // name, so the open file itself is compared with what the path names now, not just whether the
    // path exists.
    EXPECT_TRUE(a.StillNamed());
    ASSERT_EQ(platform::RemoveFile(path), 0);
    EXPECT_FALSE(a.StillNamed());
    WriteFile("INUSE.FLG", "new");
    EXPECT_FALSE(a.StillNamed());
}

TEST_F(PlatformLocksTest, ContentsAndAtomicReplace) {
    const std::string path = PathOf("VADEVOZ.IDX");
    LockFile a;
    ASSERT_EQ(a.Open(path), 0);
    ASSERT_EQ(a.Rewrite(std::string("\x01\x02\x03\x04\x05\x06", 6)), 0);
    // A shorter write after 6 bytes leaves only "ab", so Rewrite truncates the old contents.
    ASSERT_EQ(a.Rewrite("ab"), 0);
    std::string got;
    ASSERT_EQ(a.ReadAll(&got), 0);
    EXPECT_EQ(got, "ab");
    EXPECT_EQ(a.Sync(), 0);

    // The 0664 mode must survive the replacement, and no file under TemporaryNameFor's name may
    // remain.
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    ASSERT_EQ(platform::ReplaceFileAtomically(path, "whole new contents"), 0);
    struct stat mode {};
    ASSERT_EQ(::stat(path.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0664u) << "the sysop's permissions stay";
    EXPECT_EQ(ReadFile("VADEVOZ.IDX"), "whole new contents");
    struct stat st {};
    EXPECT_NE(::stat(platform::TemporaryNameFor(path).c_str(), &st), 0) << "temp file left";
    EXPECT_EQ(platform::SyncFile(path), 0);
    EXPECT_EQ(platform::SyncDirectory(Dir()), 0);
    // DirectoryOf keeps the trailing slash and gives "" for a bare name.
    EXPECT_EQ(platform::DirectoryOf("/a/b/C.IDX"), "/a/b/");
    EXPECT_EQ(platform::DirectoryOf("C.IDX"), "");
}

TEST_F(PlatformLocksTest, NotARegularFileIsRefusedWithoutBlocking) {
    const std::string fifo = PathOf("INUSE.FLG");
    // A FIFO with no writer would block a plain open; Open, IsLockedByOther and SyncFile must all
    // fail at once, and Open refuses a directory too.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    LockFile a;
    EXPECT_NE(a.Open(fifo), 0);
    EXPECT_FALSE(platform::IsLockedByOther(fifo));
    EXPECT_NE(platform::SyncFile(fifo), 0);
    EXPECT_NE(a.Open(Dir()), 0);
}

} // namespace
} // namespace zv
