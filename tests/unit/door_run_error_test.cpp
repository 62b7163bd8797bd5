/*
 * Tests the door's run-time error report: RunError, CheckIo and ConfigRunError end the program,
 * and the report goes to the caller's port, the local screen, VADEVOZ.LOG and the sysop's end
 * notice. The fixture points standard input at /dev/null, installs a fake port, uses the test
 * directory as the data path and creates an INUSE.FLG lock that the door is marked as holding.
 * Most tests run the failing call inside test::ExitCodeOf and then read what each of those outputs
 * received. HexWord and FullPath are checked on their own.
 */
#include "config/drop_files.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "door/init_exit.h"
#include "door/output.h"
#include "door/run_error.h"
#include "fake_port.h"
#include "localscreen/local_screen.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "test_support.h"

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace zv {
namespace {

// Standard input (and error, when asked) put on another descriptor for one test, and back.
class StreamsOn {
  public:
    // Saves the current descriptor 0 with dup so the destructor can put it back; the default err
    // of -1 leaves standard error alone.
    StreamsOn(int in, int err = -1) {
        savedIn_ = ::dup(0);
        ::dup2(in, 0);
        if (err >= 0) {
            savedErr_ = ::dup(2);
            ::dup2(err, 2);
        }
    }
    // Restores standard input first, then standard error only if the constructor redirected it,
    // and closes each saved copy.
    ~StreamsOn() {
        ::dup2(savedIn_, 0);
        ::close(savedIn_);
        if (savedErr_ >= 0) {
            ::dup2(savedErr_, 2);
            ::close(savedErr_);
        }
    }

  private:
    // -1 in savedErr_ means standard error was never redirected, so the destructor skips it.
    int savedIn_ = -1, savedErr_ = -1;
};

class RunErrorTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        // Nobody on standard input: the sysop's line goes to standard error whatever the
        // test runner gave the test.
        nullFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // The StreamsOn copies nullFd_ onto descriptor 0, so it must be built after the open and
        // torn down before the close in TearDown.
        noCaller_.emplace(nullFd_);
        port = &InstallFakePort();
        Door.DataPath = Dir();
        Door.PortOpen = true;
        // Graphics mode 3 is set because the expected report begins with ANSI colour and
        // clear-screen sequences.
        Caller.GraphicsMode = 3;
        Caller.UserName = "Mary Jones";
        InstallRunErrorHook();
        // The lock is written and marked as held so the tests can check whether a fault removes
        // it; AFaultBeforeTheInUseCheckLeavesTheRunningNodesLock shows a lock that is not held is
        // left in place.
        WriteFile("INUSE.FLG", std::string(6, '\0'));
        Door.InUseHeld = true;
    }
    void TearDown() override {
        // Standard input is restored before its source descriptor is closed.
        noCaller_.reset();
        ::close(nullFd_);
        DoorTest::TearDown();
    }
    FakePort* port = nullptr;
    int nullFd_ = -1;
    std::optional<StreamsOn> noCaller_;
};

TEST(HexWordTest, FourUpperCaseDigits) {
    struct Case {
        std::uint16_t Value;
        const char* Text;
    };
    // Each value is padded to four digits, so 0x0A0F keeps its leading zero as "0A0F" and 0
    // becomes "0000".
    for (Case c : {Case{0, "0000"}, Case{0xBEEF, "BEEF"}, Case{0x0A0F, "0A0F"},
                   Case{0xFFFF, "FFFF"}, Case{0x1234, "1234"}})
        EXPECT_EQ(HexWord(c.Value), c.Text);
}

TEST_F(RunErrorTest, ReportsOnBothSidesLogsRemovesTheLockAndEndsWith0) {
    EXPECT_EQ(test::ExitCodeOf([] { RunError(2); }), 0);
    // The whole transmission must match exactly; the capture group takes the segment:offset
    // address so the log and the screen can be checked against the same value.
    const std::regex sent("\x1b\\[0;37;40m\x1b\\[2JRuntime Error \\(2\\): File not found\r\n"
                          "Address = ([0-9A-F]{4}:[0-9A-F]{4})\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(port->Sent, m, sent)) << port->Sent;
    const std::string address = m[1];
    const std::string log = ReadFile("VADEVOZ.LOG");
    EXPECT_NE(log.find("Runtime error #2 at " + address + "\r\n\r\n"), std::string::npos);
    EXPECT_FALSE(Exists("INUSE.FLG"));
    // 34 characters is the 33-character message plus one space, which shows nothing else follows
    // it on row 1; row 2 takes 10 for "Address = " plus 9 for the address.
    EXPECT_EQ(Screen().RowText(1).substr(0, 34), "Runtime Error (2): File not found ");
    EXPECT_EQ(Screen().RowText(2).substr(0, 19), "Address = " + address);
    // After the report the error number and the address flag are back at their cleared values.
    EXPECT_EQ(RunErr.Number, 0);
    EXPECT_FALSE(RunErr.AddressSet);
}

TEST_F(RunErrorTest, NumbersWithoutTextShowTheNumberTwice) {
    // Numbers with no known message repeat the number in place of a text, giving "Runtime Error
    // (153): 153".
    for (int n : {153, 155, 999}) {
        port->Sent.clear();
        EXPECT_EQ(test::ExitCodeOf([n] { RunError(n); }), 0);
        const std::string head = "Runtime Error (" + std::to_string(n) + "): " + std::to_string(n);
        EXPECT_NE(port->Sent.find(head + "\r\n"), std::string::npos) << port->Sent;
        // The previous RunError has already ended the run, so state, port and hook are set up
        // again before the next number.
        test::ResetAllState();
        port = &InstallFakePort();
        Door.PortOpen = true;
        InstallRunErrorHook();
    }
}

TEST_F(RunErrorTest, AddressIdentifiesTheCallSite) {
    auto addressOf = [this](auto fail) {
        test::ResetAllState();
        port = &InstallFakePort();
        InstallRunErrorHook();
        test::ExitCodeOf(fail);
        auto at = port->Sent.find("Address = ");
        EXPECT_NE(at, std::string::npos);
        // 10 skips "Address = " and 9 takes "XXXX:XXXX".
        return port->Sent.substr(at + 10, 9);
    };
    auto siteA = [] { RunError(101); };
    auto siteB = [] { RunError(101); };
    const std::string a1 = addressOf(siteA);
    const std::string a2 = addressOf(siteA);
    const std::string b = addressOf(siteB);
    // The same lambda gives the same address on each run and a different lambda gives a different
    // one, so the address depends on where RunError was called.
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);
}

TEST_F(RunErrorTest, FileOperationFailuresGoThroughTheReport) {
    // A result of 0 is no error: CheckIo returns, and ExitCodeOf reports -1 for a call that did
    // not end the program.
    EXPECT_EQ(test::ExitCodeOf([] { CheckIo(0); }), -1);
    platform::File f;
    const int err = f.Open(Dir() + "NOSUCH.IDX", platform::OpenMode::Read);
    // The error code from the failed open of a missing file is reported as run-time error 2, "File
    // not found".
    EXPECT_EQ(test::ExitCodeOf([err] { CheckIo(err); }), 0);
    EXPECT_NE(port->Sent.find("Runtime Error (2): File not found"), std::string::npos);
}

TEST_F(RunErrorTest, TheSysopsLineNamesTheErrorTheAddressAndTheLog) {
    Cfg.ProgramPath = "/opt/door/zavvote";
    EXPECT_EQ(test::ExitCodeOf([] { RunError(101); }), 0);
    const std::regex line("zavvote: run-time error 101 \\(Disk write error\\) at "
                          "[0-9A-F]{4}:[0-9A-F]{4}, logged in (.*); quote the address when "
                          "reporting the fault");
    std::smatch m;
    // The program name in the notice is the last part of ProgramPath.
    ASSERT_TRUE(std::regex_match(platform::EndNotice(), m, line)) << platform::EndNotice();
    // The logged-in path is compared as a filesystem path, so differences in how it is spelled do
    // not matter.
    EXPECT_EQ(std::filesystem::path(m[1].str()), std::filesystem::path(Dir()) / "VADEVOZ.LOG");
}

TEST_F(RunErrorTest, AFaultWhoseCauseWasToldKeepsThatLine) {
    Cfg.ProgramPath = "zavvote";
    // When a cause was noted first, the end notice carries that text in place of the generic
    // run-time error line.
    NoteForSysop("/x/VADEVOZ.CFG is 3 bytes,\r\x1b[2J a configuration has 176");
    EXPECT_EQ(test::ExitCodeOf([] { ConfigRunError(100); }), 0);
    // The control characters in the noted text ("\r" and ESC) each come out as '?'.
    EXPECT_EQ(platform::EndNotice(),
              "zavvote: /x/VADEVOZ.CFG is 3 bytes,??[2J a configuration has 176");
    EXPECT_NE(port->Sent.find("Runtime Error (100): Disk read error"), std::string::npos);
}

// The failed operation's file is named on the sysop's line and in the log; for access denied
// with the user the door runs as and the file's owner. An error of another number than the
// failure names no file.
TEST_F(RunErrorTest, AnErrorFromAFileOperationNamesTheFile) {
    Cfg.ProgramPath = "zavvote";
    WriteFile("VADEVOZ.IDX", "");
    // The failure is recorded with error 5, the same number RunError gets next, so the report
    // names this file.
    platform::NoteFileFailure(Dir() + "VADEVOZ.IDX", 5);
    EXPECT_EQ(test::ExitCodeOf([] { RunError(5); }), 0);
    const std::string file = FullPath(Dir() + "VADEVOZ.IDX");
    const std::string& line = platform::EndNotice();
    EXPECT_NE(line.find("run-time error 5 (File access denied) at "), std::string::npos) << line;
    EXPECT_NE(line.find(" on " + file + " (the door runs as user "), std::string::npos) << line;
    EXPECT_NE(line.find(file + " is owned by "), std::string::npos) << line;
    EXPECT_NE(line.find(", mode 0"), std::string::npos) << line;
    const std::string log = ReadFile("VADEVOZ.LOG");
    EXPECT_NE(log.find("File access denied: "), std::string::npos) << log;
    EXPECT_NE(log.find("the door runs as user "), std::string::npos) << log;
    EXPECT_NE(port->Sent.find("Runtime Error (5): File access denied\r\n"), std::string::npos);
    // The caller's port gets only the number and text, never the server path.
    EXPECT_EQ(port->Sent.find(file), std::string::npos) << "no server path to the caller";
}

TEST_F(RunErrorTest, AnErrorOfAnotherNumberNamesNoFile) {
    Cfg.ProgramPath = "zavvote";
    // The recorded failure has error 2 but RunError reports 101, so the file is not named.
    platform::NoteFileFailure(Dir() + "VADEVOZ.USR", 2);
    EXPECT_EQ(test::ExitCodeOf([] { RunError(101); }), 0);
    EXPECT_EQ(platform::EndNotice().find("VADEVOZ.USR"), std::string::npos);
}

// "logged in" only when the log was written.
TEST_F(RunErrorTest, TheSysopsLineSaysWhenNothingCouldBeLogged) {
    Cfg.ProgramPath = "zavvote";
    // The data path points into a directory that does not exist, so the log cannot be written.
    Door.DataPath = Dir() + "gone/";
    EXPECT_EQ(test::ExitCodeOf([] { RunError(101); }), 0);
    EXPECT_EQ(platform::EndNotice().find("logged in"), std::string::npos) << platform::EndNotice();
    EXPECT_NE(platform::EndNotice().find("not logged (the log cannot be written)"),
              std::string::npos)
        << platform::EndNotice();
}

// A caller on the standard streams with standard error on the same link (a socket here, as
// many BBSes hand a door one socket for all three): the line goes to the log, never to the
// caller; with the caller local the sysop's own terminal gets it.
TEST_F(RunErrorTest, TheSysopsLineNeverTravelsOnTheCallersLink) {
    Cfg.ProgramPath = "zavvote";
    int pair[2];
    // One end of the socket pair is used as both standard input and standard error, which makes
    // standard error the caller's link.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    {
        StreamsOn callerOnAll(pair[0], pair[0]);
        NoteForSysop("the door is in use on another node");
        // With standard error on the caller's link the note is not kept as an end notice; the
        // final check finds it in the log.
        EXPECT_EQ(platform::EndNotice(), "");
        Caller.LocalMode = true;
        // A local caller does not use the link, so the same descriptors do not count as the
        // caller's.
        EXPECT_FALSE(StandardErrorIsCallersLink());
        Caller.LocalMode = false;
        EXPECT_TRUE(StandardErrorIsCallersLink());
    }
    {
        // Standard error elsewhere (a pipe to the BBS's log): the line is written.
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        StreamsOn callerOnInput(pair[0], err[1]);
        // Standard error on a pipe is a different descriptor from the caller's socket.
        EXPECT_FALSE(StandardErrorIsCallersLink());
        ::close(err[0]);
        ::close(err[1]);
    }
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("zavvote: the door is in use on another node"),
              std::string::npos);
}

TEST(FullPathTest, AbsoluteWithoutDotsOrDoubledSlashes) {
    const std::string cwd = platform::CurrentDirectory();
    // A relative name is joined to the current directory, which ends in a slash.
    EXPECT_EQ(FullPath("VADEVOZ.CFG"), cwd + "VADEVOZ.CFG");
    EXPECT_EQ(FullPath("./VADEVOZ.CFG"), cwd + "VADEVOZ.CFG");
    EXPECT_EQ(FullPath(""), cwd);
    // "." parts and doubled slashes are removed and a trailing slash is kept.
    EXPECT_EQ(FullPath("/opt//door/./x/"), "/opt/door/x/");
    // ".." parts stay as they are; they are not resolved.
    EXPECT_EQ(FullPath("/opt/door/../x"), "/opt/door/../x");
}

TEST_F(RunErrorTest, ConfigurationLayerFaultsAreReportedToo) {
    EXPECT_EQ(test::ExitCodeOf([] { ConfigRunError(100); }), 0);
    EXPECT_NE(port->Sent.find("Runtime Error (100): Disk read error"), std::string::npos);
    // A fault from the configuration layer also removes the held lock.
    EXPECT_FALSE(Exists("INUSE.FLG"));
}

TEST_F(RunErrorTest, ACallerWhoHungUpStillLeavesTheLogAndTheLocalReport) {
    port->Carrier = false;
    EXPECT_EQ(test::ExitCodeOf([] { RunError(5); }), 0);
    // With the carrier gone nothing is sent, but the log entry, the local screen and the lock
    // removal still happen.
    EXPECT_EQ(port->Sent, "");
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("Runtime error #5 at "), std::string::npos);
    // The log has no "exited" line, so the fault is not logged as a carrier-loss end.
    EXPECT_EQ(ReadFile("VADEVOZ.LOG").find("exited"), std::string::npos)
        << "not a carrier-loss end";
    EXPECT_EQ(Screen().RowText(1).substr(0, 38), "Runtime Error (5): File access denied ");
    EXPECT_FALSE(Exists("INUSE.FLG"));
}

TEST_F(RunErrorTest, ANormalEndPassesStraightThrough) {
    // Ending with code 0 through EndProgram sends nothing, writes no log and keeps the lock.
    EXPECT_EQ(test::ExitCodeOf([] { platform::EndProgram(0); }), 0);
    EXPECT_EQ(port->Sent, "");
    EXPECT_FALSE(Exists("VADEVOZ.LOG"));
    EXPECT_TRUE(Exists("INUSE.FLG"));
}

TEST_F(RunErrorTest, AFaultBeforeTheInUseCheckLeavesTheRunningNodesLock) {
    Door.DataPath.clear();
    // With no data path and no lock held, the lock under the program directory belongs to another
    // node and must stay unchanged.
    Door.InUseHeld = false;
    std::filesystem::create_directory(PathOf("prog"));
    Cfg.ProgramDir = Dir() + "prog/";
    WriteFile("prog/inuse.flg", "xxxxxx");
    EXPECT_EQ(test::ExitCodeOf([] { RunError(3); }), 0);
    EXPECT_EQ(ReadFile("prog/inuse.flg"), "xxxxxx");
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("Runtime error #3 at "), std::string::npos);
}

} // namespace
} // namespace zv
