#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/poll.h"
#include "platform/system.h"
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv {
namespace {

using platform::File;
using platform::OpenMode;

class PlatformTest : public test::DoorTest {};

TEST_F(PlatformTest, DosNamesResolveCaseInsensitivelyExactFirst) {
    WriteFile("door.sys", "a");
    EXPECT_EQ(platform::ResolvePath(Dir(), "DOOR.SYS"), PathOf("door.sys"));
    WriteFile("DOOR.SYS", "b");
    EXPECT_EQ(platform::ResolvePath(Dir(), "DOOR.SYS"), PathOf("DOOR.SYS"));
    // A file that does not exist keeps the door's spelling.
    EXPECT_EQ(platform::ResolvePath(Dir(), "VADEVOZ.LOG"), PathOf("VADEVOZ.LOG"));
    platform::RemoveFile(PathOf("door.sys"));
    EXPECT_EQ(platform::ResolvePath(PathOf("Door.Sys")), PathOf("DOOR.SYS"));
}

TEST_F(PlatformTest, WildCardSearchIgnoresCaseAndDirectories) {
    WriteFile("ENGLISH.VDL", "");
    WriteFile("deutsch.vdl", "");
    WriteFile("notes.txt", "");
    WriteFile("x.vdlx", "");
    EXPECT_EQ(platform::FindFiles(Dir(), "*.VDL"),
              (std::vector<std::string>{"ENGLISH.VDL", "deutsch.vdl"}));
    EXPECT_EQ(platform::FindFiles(Dir(), "?NGLISH.*"), (std::vector<std::string>{"ENGLISH.VDL"}));
}

TEST_F(PlatformTest, FileErrorsCarryDosNumbers) {
    File f;
    EXPECT_EQ(f.Open(PathOf("missing"), OpenMode::Read), 2);
    EXPECT_EQ(f.Open(PathOf("nodir/x"), OpenMode::Create), 2);
    EXPECT_EQ(f.Open(Dir(), OpenMode::Read), 5);
    WriteFile("short", "abc");
    ASSERT_EQ(f.Open(PathOf("short"), OpenMode::ReadWrite), 0);
    char buf[8];
    EXPECT_EQ(f.Read(buf, 4), 100); // a short read is a read error
    ASSERT_EQ(f.Seek(1), 0);
    ASSERT_EQ(f.Write("XY", 2), 0);
    ASSERT_EQ(f.Truncate(2), 0);
    f.Close();
    EXPECT_EQ(ReadFile("short"), "aX");
    EXPECT_EQ(platform::DosToPosixPath("C:\\BBS\\NODE1\\"), "C:/BBS/NODE1/");
}

// A FIFO without a writer would hold a plain open for ever; a device or a directory is no file
// either. Each is refused at once, in every mode, and the refusal names the path and its kind.
TEST_F(PlatformTest, NonRegularFilesAreRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(PathOf("VADEVOZ.CMT").c_str(), 0644), 0);
    const struct {
        std::string Path;
        const char* Kind;
    } cases[] = {
        {PathOf("VADEVOZ.CMT"), "a FIFO"},
        {"/dev/null", "a character device"},
        {Dir() + ".", "a directory"},
    };
    for (const auto& c : cases)
        for (OpenMode mode :
             {OpenMode::Read, OpenMode::ReadWrite, OpenMode::Create, OpenMode::Append}) {
            File f;
            EXPECT_EQ(f.Open(c.Path, mode), 5) << c.Path << " mode " << static_cast<int>(mode);
            EXPECT_FALSE(f.IsOpen());
            EXPECT_EQ(platform::LastOpenRefusal(),
                      c.Path + " is " + c.Kind + ", not a regular file");
        }
    // A relative path is named in full (the door directory is the current one here).
    File relative;
    EXPECT_EQ(relative.Open("./VADEVOZ.CMT", OpenMode::Read), 5);
    EXPECT_EQ(platform::LastOpenRefusal(),
              PathOf("VADEVOZ.CMT") + " is a FIFO, not a regular file");
    EXPECT_EQ(platform::NonRegularKind(PathOf("VADEVOZ.CMT")), "a FIFO");
    EXPECT_FALSE(platform::ReadWholeFile(PathOf("VADEVOZ.CMT")).has_value());
    // A regular file opens as before, and clears the refusal.
    WriteFile("VADEVOZ.IDX", "abc");
    File f;
    ASSERT_EQ(f.Open(PathOf("VADEVOZ.IDX"), OpenMode::Read), 0);
    EXPECT_EQ(platform::LastOpenRefusal(), "");
    EXPECT_EQ(platform::NonRegularKind(PathOf("VADEVOZ.IDX")), "");
}

TEST_F(PlatformTest, ReplacedFilesAreWholeAndKeepTheirPermissions) {
    namespace fs = std::filesystem;
    WriteFile("bulletin.ans", "old");
    fs::permissions(PathOf("bulletin.ans"), fs::perms(0640));
    ASSERT_EQ(platform::ReplaceFileAtomically(PathOf("bulletin.ans"), "new text"), 0);
    EXPECT_EQ(ReadFile("bulletin.ans"), "new text");
    EXPECT_EQ(fs::status(PathOf("bulletin.ans")).permissions(), fs::perms(0640));
    // A new file gets the usual permissions; no temporary file is left beside either.
    ASSERT_EQ(platform::ReplaceFileAtomically(PathOf("page.html"), ""), 0);
    EXPECT_EQ(ReadFile("page.html"), "");
    EXPECT_EQ(fs::status(PathOf("page.html")).permissions() & fs::perms::owner_write,
              fs::perms::owner_write);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bulletin.ans", "page.html"}));
    // A missing directory or a directory in the way: the DOS error, and nothing written.
    EXPECT_EQ(platform::ReplaceFileAtomically(PathOf("nodir/x"), "x"), 2);
    fs::create_directory(PathOf("sub"));
    EXPECT_EQ(platform::ReplaceFileAtomically(PathOf("sub"), "x"), 5);
    EXPECT_TRUE(fs::is_empty(PathOf("sub")));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), fs::directory_iterator()), 3);
    EXPECT_TRUE(platform::SameFile(Dir(), PathOf("sub/..")));
    EXPECT_FALSE(platform::SameFile(PathOf("sub"), PathOf("nodir")));
}

std::vector<int> gOrder;
TEST_F(PlatformTest, ExitHooksRunLastFirstOnceEach) {
    gOrder.clear();
    platform::InstallExitHook([] { gOrder.push_back(1); });
    platform::InstallExitHook([] { gOrder.push_back(2); });
    // A hook that ends the program again continues the chain instead of repeating.
    platform::InstallExitHook([] {
        gOrder.push_back(3);
        platform::EndProgram(7);
    });
    int code = test::ExitCodeOf([] { platform::EndProgram(0); });
    // The nested EndProgram already ran the rest and was intercepted.
    EXPECT_EQ(code, 7);
    EXPECT_EQ(gOrder, (std::vector<int>{3, 2, 1}));
}

TEST_F(PlatformTest, SetClockStandsStillAndSleepsAdvanceIt) {
    platform::SetClock({2026, 12, 31, 23, 59, 58, 50, 4});
    EXPECT_DOUBLE_EQ(platform::SecondsSinceMidnight(), 23 * 3600 + 59 * 60 + 58.5);
    platform::SleepMs(2000);
    auto t = platform::Now();
    EXPECT_EQ(t.Year, 2027);
    EXPECT_EQ(t.Month, 1);
    EXPECT_EQ(t.Day, 1);
    EXPECT_EQ(t.Second, 0);
    EXPECT_NEAR(platform::SecondsSinceMidnight(), 0.5, 1e-9);
}

TEST(Signals, AFlaggedSignalWakesAWaitOnceAndIsKept) {
    // Real time: the wait would last five seconds if the signal did not end it.
    platform::UseSystemClock();
    platform::InstallSignalFlag(SIGUSR2);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const platform::WaitFd idle{p[0], true, false}; // never readable
    ::raise(SIGUSR2);                               // arrives before the wait starts
    const std::int64_t start = platform::MonotonicMs();
    EXPECT_TRUE(platform::WaitForEvents(std::span(&idle, 1), 5000));
    EXPECT_LT(platform::MonotonicMs() - start, 1000);
    EXPECT_TRUE(platform::SignalArrived(SIGUSR2));
    EXPECT_TRUE(platform::TakeSignal(SIGUSR2));
    EXPECT_FALSE(platform::TakeSignal(SIGUSR2));
    // Woken once: the next wait sleeps its time instead of waking again.
    EXPECT_FALSE(platform::WaitForEvents(std::span(&idle, 1), 20));
    ::close(p[0]);
    ::close(p[1]);
}

TEST(Cp437, LiteralsAndConversions) {
    constexpr std::string_view box = "╔═╗│░█\x1b[0m"_cp;
    EXPECT_EQ(box, std::string_view("\xC9\xCD\xBB\xB3\xB0\xDB\x1b[0m"));
    EXPECT_EQ(Utf8ToCp437("Grüße ☺"), std::string("Gr\x81\xE1") + "e \x01");
    bool ok = true;
    EXPECT_EQ(Utf8ToCp437("a€b", &ok), "ab");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\r\n"), "╔═\r\n");
    EXPECT_EQ(Cp437ToUtf8("\x01", false), "☺");
}

} // namespace
} // namespace zv
