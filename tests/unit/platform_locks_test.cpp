#include "platform/files.h"
#include "platform/locks.h"
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_FALSE(b.TryLock(LockKind::Exclusive)) << "a still reads";
    EXPECT_TRUE(platform::IsLockedByOther(path));
    a.Unlock();
    EXPECT_TRUE(b.TryLock(LockKind::Exclusive)) << "a shared lock converts when alone";
    EXPECT_FALSE(a.TryLock(LockKind::Shared));
    EXPECT_FALSE(a.TryLock(LockKind::Exclusive));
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
    EXPECT_FALSE(mine.LockWithin(LockKind::Shared, 150));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    EXPECT_LT(waited, std::chrono::seconds(2));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(platform::IsLockedByOther(path));
    EXPECT_TRUE(mine.LockWithin(LockKind::Exclusive, 1000));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(PlatformLocksTest, ALockOnAnUnlinkedOrReplacedFileIsNoticed) {
    const std::string path = PathOf("INUSE.FLG");
    LockFile a;
    ASSERT_EQ(a.Open(path), 0);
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
    ASSERT_EQ(a.Rewrite("ab"), 0);
    std::string got;
    ASSERT_EQ(a.ReadAll(&got), 0);
    EXPECT_EQ(got, "ab");
    EXPECT_EQ(a.Sync(), 0);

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
    EXPECT_EQ(platform::DirectoryOf("/a/b/C.IDX"), "/a/b/");
    EXPECT_EQ(platform::DirectoryOf("C.IDX"), "");
}

TEST_F(PlatformLocksTest, NotARegularFileIsRefusedWithoutBlocking) {
    const std::string fifo = PathOf("INUSE.FLG");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    LockFile a;
    EXPECT_NE(a.Open(fifo), 0);
    EXPECT_FALSE(platform::IsLockedByOther(fifo));
    EXPECT_NE(platform::SyncFile(fifo), 0);
    EXPECT_NE(a.Open(Dir()), 0);
}

} // namespace
} // namespace zv
