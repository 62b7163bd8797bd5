// The console presenter and key reader on a real pseudo-terminal.
#include "localscreen/console.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/system.h"
#include "test_support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zv {
namespace {

// Each test gets a fresh 80 x 25 pseudo-terminal. The console uses the slave side, the test reads
// the presenter's output from the master side, and bytes written to the master arrive as keys.
class ConsoleOnPty : public test::DoorTest {
  protected:
    void SetUp() override {
        test::DoorTest::SetUp();
        platform::UseSystemClock(); // the lone-ESC pause needs time to pass
        winsize ws{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
        // Slave attributes are saved before any ConsoleOpen, so tests can check they return
        // unchanged.
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    }
    void TearDown() override {
        // ConsoleClose runs before the descriptors close, so its restore still finds the slave
        // open.
        ConsoleClose();
        close(master_);
        close(slave_);
        test::DoorTest::TearDown();
    }
    // Everything the presenter has written so far.
    std::string Drain() {
        std::string out;
        char buf[4096];
        // Reads until 50 ms pass with no output, so an empty result means nothing arrived in that
        // time.
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = read(master_, buf, sizeof buf);
            // End of file or an error ends the drain instead of looping.
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    int master_ = -1, slave_ = -1;
    termios before_{};
};

TEST_F(ConsoleOnPty, RewritesOnlyChangedCells) {
    ConsoleOpen(slave_, slave_);
    Screen().PutText(1, 1, "Hello", 0x1E);
    ConsolePresent();
    std::string first = Drain();
    EXPECT_NE(first.find("Hello"), std::string::npos);
    // 0x1E has background 1 and foreground 14, sent as SGR 93 on 44.
    EXPECT_NE(first.find("\x1b[0;93;44m"), std::string::npos); // yellow on blue

    // An unchanged screen must write nothing, so the presenter has to remember what it last drew.
    ConsolePresent(); // nothing changed: nothing written
    EXPECT_EQ(Drain(), "");

    // Byte 0xC9 goes out as its three-byte UTF-8 form, and attribute 0x8C as 91 with 5 added.
    Screen().Put(40, 12, 0xC9, 0x8C); // blinking bright red ╔
    ConsolePresent();
    std::string second = Drain();
    EXPECT_NE(second.find("\x1b[12;40H"), std::string::npos);
    EXPECT_NE(second.find("\x1b[0;91;40;5m\xe2\x95\x94"), std::string::npos);
    // A single cell costs one cursor move, one SGR and one character, so a full redraw would break
    // this bound.
    EXPECT_LT(second.size(), 60u) << "more than the one changed cell was redrawn";

    Screen().SetCursorVisible(false);
    Screen().GotoXY(3, 4);
    ConsolePresent();
    std::string third = Drain();
    EXPECT_NE(third.find("\x1b[4;3H"), std::string::npos);
    // Cursor position and visibility alone also count as changes to send.
    EXPECT_NE(third.find("\x1b[?25l"), std::string::npos);
}

TEST_F(ConsoleOnPty, LeavesTerminalAsFound) {
    ConsoleOpen(slave_, slave_);
    termios during{};
    tcgetattr(slave_, &during);
    // With ISIG cleared, Ctrl-C arrives as key 3 instead of a signal.
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u); // raw: Ctrl-C is a key
    Screen().SetForeground(12);
    Screen().SetCursorVisible(false);
    Screen().Write("x");
    ConsolePresent();
    Drain();

    ConsoleClose();
    termios after{};
    tcgetattr(slave_, &after);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    std::string tail = Drain();
    // After the test drew in colour 12 with the cursor hidden, closing must reset the colour and
    // show the cursor.
    EXPECT_NE(tail.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(ConsoleIsHeadless());
}

TEST_F(ConsoleOnPty, ExitPathRestoresTerminal) {
    ConsoleOpen(slave_, slave_);
    // EndProgram passes through the exit interceptor that ExitCodeOf catches, and the terminal
    // must be restored on that path too.
    EXPECT_EQ(test::ExitCodeOf([] { platform::EndProgram(0); }), 0);
    termios after{};
    tcgetattr(slave_, &after);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
}

TEST_F(ConsoleOnPty, ReadsKeysAndResolvesLoneEscapeAfterPause) {
    ConsoleOpen(slave_, slave_);
    // Cursor up, 'q', Ctrl-C and a lone ESC. The final ESC decodes only after the pause, which is
    // why SetUp uses the system clock.
    ASSERT_EQ(write(master_, "\x1b[Aq\x03\x1b", 6), 6);
    // Polls 200 times 5 ms, about a second, then gives up with the marker key {0xFF, 0xFF}.
    auto next = [] {
        for (int i = 0; i < 200; ++i) {
            if (ConsoleKeyAvailable()) return ConsoleReadKey();
            platform::SleepMs(5);
        }
        return ConsoleKey{0xFF, 0xFF};
    };
    ConsoleKey k = next();
    EXPECT_EQ(k.Scan, 72);
    EXPECT_EQ(next().Ch, 'q');
    EXPECT_EQ(next().Ch, 3);
    EXPECT_EQ(next().Ch, 27);
    EXPECT_FALSE(ConsoleKeyAvailable());
}

void SetSize(int fd, unsigned short cols, unsigned short rows) {
    winsize ws{rows, cols, 0, 0};
    ASSERT_EQ(ioctl(fd, TIOCSWINSZ, &ws), 0);
}

// 24 rows: screen rows 2-25 (the status line on the last row), and rows 1-24 while the cursor
// is on row 1; going from one view to the other redraws the whole console.
TEST_F(ConsoleOnPty, ConsoleOf24RowsShowsRows2To25AndFollowsTheCursorToRow1) {
    // With 24 rows the view drops screen row 1, so row 2 is drawn on terminal row 1, row 25 on 24,
    // and cursor row 10 is sent as 9.
    SetSize(slave_, 80, 24);
    ConsoleOpen(slave_, slave_);
    Drain();
    Screen().PutText(1, 1, "FirstRow", 0x07);
    Screen().PutText(1, 2, "SecondRow", 0x07);
    Screen().PutText(1, 25, "StatusRow", 0x1F);
    Screen().GotoXY(5, 10);
    ConsolePresent();
    std::string out = Drain();
    EXPECT_EQ(out.find("FirstRow"), std::string::npos);
    EXPECT_NE(out.find("\x1b[1;1H\x1b[0;37;40mSecondRow"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[24;1H\x1b[0;97;44mStatusRow"), std::string::npos);
    EXPECT_NE(out.find("\x1b[9;5H"), std::string::npos) << "the cursor one row up";

    // Moving the cursor to row 1 switches the view: the console clears and redraws, and row 25 no
    // longer fits.
    Screen().GotoXY(1, 1);
    ConsolePresent();
    out = Drain();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(out.find("FirstRow"), std::string::npos);
    EXPECT_NE(out.find("\x1b[2;1HSecondRow"), std::string::npos) << out;
    EXPECT_EQ(out.find("StatusRow"), std::string::npos);
}

// Too small: one centred line naming the size needed, nothing of the screen; SIGWINCH after
// the window grew brings the screen back whole, with nothing else changed.
TEST_F(ConsoleOnPty, ConsoleTooSmallShowsTheSizeNeededUntilItGrows) {
    // Installed so the SIGWINCH raised below reaches a handler.
    platform::InstallSignalHandlers();
    SetSize(slave_, 60, 18);
    ConsoleOpen(slave_, slave_);
    Screen().PutText(1, 5, "MenuText", 0x07);
    ConsolePresent();
    std::string out = Drain();
    EXPECT_NE(out.find("\x1b[9;3HConsole too small: ZAV-Vote needs 80 x 24 (now 60 x 18)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("MenuText"), std::string::npos);

    // Growing the window alone draws nothing; only after SIGWINCH is the screen drawn again.
    SetSize(slave_, 80, 25);
    ConsolePresent();
    EXPECT_EQ(Drain(), "") << "nothing changed and no signal: nothing drawn";
    raise(SIGWINCH);
    ConsolePresent();
    out = Drain();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(out.find("MenuText"), std::string::npos);
}

TEST_F(ConsoleOnPty, ALoneEscapeTellsAWaitWhenItWillBeDecoded) {
    ConsoleOpen(slave_, slave_);
    EXPECT_EQ(ConsoleMsUntilKeyDecode(), -1) << "nothing waits to be decoded";
    ASSERT_EQ(write(master_, "\x1b", 1), 1);
    // Waits until the ESC has been read but is still undecided, or is already decoded.
    for (int i = 0; i < 200 && !ConsoleKeyAvailable() && ConsoleMsUntilKeyDecode() < 0; ++i)
        poll(nullptr, 0, 5); // the byte crossing the pty
    // Read but undecided: a wait must wake by the end of the pause, not at its next deadline.
    const int ms = ConsoleMsUntilKeyDecode();
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, kEscPauseMs);
    // Sleeping exactly the reported time must be enough, so the value is a real deadline.
    platform::SleepMs(ms);
    ASSERT_TRUE(ConsoleKeyAvailable());
    EXPECT_EQ(ConsoleReadKey().Ch, 27);
    EXPECT_EQ(ConsoleMsUntilKeyDecode(), -1);
}

TEST_F(ConsoleOnPty, HeadlessKeepsScreenAndQueuedKeys) {
    // Descriptors of -1 open the console headless: there is no terminal, but the screen buffer and
    // key queue still work.
    ConsoleOpen(-1, -1);
    EXPECT_TRUE(ConsoleIsHeadless());
    Screen().Write("still kept");
    ConsolePresent();
    EXPECT_EQ(Screen().RowText(1).substr(0, 10), "still kept");
    ConsolePushKey(0, 59);
    // With ZAVVOTE_CONSOLE unset no console is named, so the session console stays headless and
    // the queued key survives.
    unsetenv("ZAVVOTE_CONSOLE");
    ConsoleOpenForSession(true); // no console named: headless again, the key stays queued
    ASSERT_TRUE(ConsoleKeyAvailable());
    EXPECT_EQ(ConsoleReadKey().Scan, 59);
    EXPECT_EQ(ConsoleInputFd(), -1);
}

} // namespace
} // namespace zv
