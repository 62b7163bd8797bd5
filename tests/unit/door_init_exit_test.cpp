/*
 * Drives DoorInit, DoorExit, ExitCleanup and the output calls against a fake serial port in a
 * scratch door directory. The checks cover what reaches the caller, the sysop's local screen, the
 * log and the in-use lock. InitExitTest writes a binary configuration and usually a DOOR.SYS drop
 * file before each DoorInit. ExitTest instead builds a running remote session by hand, with a held
 * lock and a status line on row 25. Calls that end the door run inside test::ExitCodeOf, which
 * gives their exit code, or -1 when the call returns.
 */
#include "comm/port_switch.h"
#include "comm/uart.h"
#include "config/config_file.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/output.h"
#include "fake_port.h"
#include "localscreen/local_screen.h"
#include "localscreen/multitasker.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/system.h"
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace zv {
namespace {

std::string DoorSys(const std::string& port, const std::string& rate, const std::string& name,
                    const std::string& graphics) {
    std::string lines[20];
    lines[0] = port;
    lines[1] = rate;
    lines[9] = name;
    lines[14] = "50";
    lines[18] = "60";
    lines[19] = graphics;
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    return text;
}

class InitExitTest : public test::DoorTest {
  protected:
    // Installs a fake port before DoorInit can touch a real one. It also clears the arguments so
    // no test inherits a local or security switch, and points the program directory at the scratch
    // door directory.
    void SetUp() override {
        DoorTest::SetUp();
        port = &InstallFakePort();
        Cfg.Arguments.clear();
        Cfg.ProgramDir = Dir();
        Cfg.ProgramPath = Dir() + "zavvote";
        // With no multitasker detected, the environment line reads "No Multiplexer Detected"
        // unless a test sets another type.
        MultitaskerType = 0;
        platform::ClearHangupSignal();
        // DoorInit opens the sysop's console on a terminal standard input: keep it headless.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }
    void TearDown() override {
        platform::ClearHangupSignal();
        DoorTest::TearDown();
    }

    // Takes the record by value and fills in a sysop name when empty. It always forces level 200,
    // then writes the encoded bytes. The odd-cased, space-padded default is what DoorInit must
    // turn into "John Sysop".
    void WriteConfig(ConfigRecord r) {
        r.SysopName = r.SysopName.empty() ? "jOHN sYSOP  " : r.SysopName;
        r.SysopLevel = 200;
        auto bytes = EncodeConfigRecord(r);
        WriteFile("VADEVOZ.CFG", std::string(bytes.begin(), bytes.end()));
    }

    std::string Log() const { return ReadFile("VADEVOZ.LOG"); }
    // The search restarts one byte past each hit, so overlapping hits are counted too. The tests
    // use it to prove the exit line is logged exactly once.
    static std::size_t Count(const std::string& hay, const std::string& needle) {
        std::size_t n = 0;
        for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
            ++n;
        return n;
    }
    // Compares whole entries of the fake port's call log, so "Open 2" must match an entry exactly.
    bool Called(const std::string& call) const {
        return std::find(port->Calls.begin(), port->Calls.end(), call) != port->Calls.end();
    }
    // Joins every row of the local screen so that messages can be found wherever they were drawn.
    std::string ScreenText() const {
        std::string all;
        for (int row = 1; row <= LocalScreen::Rows; ++row)
            all += Screen().RowText(row) + "\n";
        return all;
    }

    FakePort* port = nullptr;
};

// "COM2:" must become "Open 2" and the drop file's 2400 the line rate. Graphics "GR" brings the
// start colours, colour 15 on 1, sent as ANSI to the caller but not drawn as ANSI locally.
TEST_F(InitExitTest, RemoteCallerOpensThePortAndGetsWhiteOnBlue) {
    WriteConfig({});
    WriteFile("DOOR.SYS", DoorSys("COM2:", "2400", "MARY JONES", "GR"));
    DoorInit();
    EXPECT_TRUE(Called("Open 2"));
    EXPECT_TRUE(Called("SetRate 2400"));
    EXPECT_TRUE(Door.PortOpen);
    EXPECT_EQ(port->Sent, "\x1b[1;37m\x1b[44m");
    EXPECT_EQ(Out.CurrentFg, 15);
    EXPECT_EQ(Out.CurrentBg, 1);
    EXPECT_FALSE(Out.LocalAnsi);
    EXPECT_EQ(Door.DataPath, Dir());
    EXPECT_EQ(Door.SysopFullName, "John Sysop");
    EXPECT_EQ(Door.SessionStart.Hour, 14);
    EXPECT_EQ(Door.SessionStart.Minute, 30);
    EXPECT_EQ(Caller.SecurityLevel, 50);
    // Row 25 is kept out of the local window during the session. After DoorExit, the window
    // reaches row 25 again.
    EXPECT_EQ(Screen().WindowBottom(), 24);
    EXPECT_NE(ScreenText().find("No Multiplexer Detected"), std::string::npos);
}

// The configured LockedBaud 38400 is set instead of the drop file's 2400. Lowercase "gr" gets no
// start colours, so it is not taken as mode 3.
TEST_F(InitExitTest, LockedBaudWinsOverTheDropFileRate) {
    ConfigRecord r;
    r.LockedBaud = 38400;
    WriteConfig(r);
    WriteFile("DOOR.SYS", DoorSys("COM1:", "2400", "MARY JONES", "gr"));
    DoorInit();
    EXPECT_TRUE(Called("SetRate 38400"));
    EXPECT_EQ(port->Sent, "") << "only graphics mode 3 gets the start colours";
}

TEST_F(InitExitTest, LocalSessionRunsAtSysopLevelWithoutThePort) {
    struct Case {
        std::vector<std::string> Args;
        int Security;
    };
    // "/L" alone gives level 200, the level WriteConfig forces. "-l" shows a dash and lower case
    // are accepted, and "/S10" sets the level to 10.
    const Case cases[] = {{{"/L"}, 200}, {{"-l", "/S10"}, 10}};
    for (const auto& c : cases) {
        // State and the fake port are rebuilt per case, so each DoorInit runs as if it were the
        // first.
        test::ResetAllState();
        port = &InstallFakePort();
        Cfg.Arguments = c.Args;
        WriteConfig({});
        DoorInit();
        EXPECT_TRUE(Caller.LocalMode);
        EXPECT_EQ(Caller.SecurityLevel, c.Security);
        EXPECT_FALSE(Door.PortOpen);
        EXPECT_EQ(port->Sent, "");
        EXPECT_TRUE(std::none_of(port->Calls.begin(), port->Calls.end(),
                                 [](const std::string& call) { return call.starts_with("Open"); }));
    }
}

TEST_F(InitExitTest, EnvironmentLineFollowsTheNetworkSwitch) {
    struct Case {
        int Detected;
        bool KeepNetwork;
        const char* Shown;
        int Type;
    };
    // A detected type 5 becomes 6 and is shown as DOS 5.0+, unless "/W" keeps it as 5 with the
    // network. A type of 0 stays 0.
    const Case cases[] = {{5, false, "Dos 5.0+ Detected", 6},
                          {5, true, "Dos 5.0 with Network Detected", 5},
                          {0, false, "No Multiplexer Detected", 0}};
    for (const auto& c : cases) {
        test::ResetAllState();
        InstallFakePort();
        Cfg.Arguments = {"/L"};
        if (c.KeepNetwork) Cfg.Arguments.push_back("/W");
        WriteConfig({});
        MultitaskerType = static_cast<std::uint8_t>(c.Detected);
        DoorInit();
        EXPECT_EQ(MultitaskerType, c.Type);
        EXPECT_NE(ScreenText().find(c.Shown), std::string::npos) << c.Shown;
    }
}

// The program directory is moved into "prog/" so the log's place can be told apart. The log must
// land in the door directory, the current one, and not beside the program.
TEST_F(InitExitTest, FossilFailureShowsTheBoxLogsInTheCurrentDirectoryAndEndsWith1) {
    std::filesystem::create_directory(PathOf("prog"));
    Cfg.ProgramDir = Dir() + "prog/";
    Cfg.ProgramPath = Dir() + "prog/zavvote";
    ConfigRecord r;
    r.UseFossil = 1;
    WriteConfig(r);
    WriteFile("DOOR.SYS", DoorSys("COM1:", "2400", "MARY JONES", "GR"));
    // Makes the fake port's open fail, which is the path to the FOSSIL error box.
    port->OpenOk = false;
    EXPECT_EQ(test::ExitCodeOf([] { DoorInit(); }), 1);
    EXPECT_NE(ScreenText().find("Unable to initialise the FOSSIL driver.  Please"),
              std::string::npos);
    EXPECT_NE(Log().find("FOSSIL initialisation failure.  Terminating program.\r\n\r\n"),
              std::string::npos);
    EXPECT_FALSE(Exists("prog/VADEVOZ.LOG"));
    EXPECT_EQ(port->Sent, "") << "the box is for the sysop only";
}

// Without FOSSIL, the COM2 device path comes from UartDevicePath(2). The end notice, the log and
// the sysop's screen all name it. The notice also names the ZAVVOTE_COM2 setting, and the caller
// is sent nothing.
TEST_F(InitExitTest, ASerialDeviceThatCannotBeOpenedNamesItAndEndsWith1) {
    Cfg.ProgramPath = "/opt/door/zavvote";
    ConfigRecord r;
    r.UseFossil = 0;
    WriteConfig(r);
    WriteFile("DOOR.SYS", DoorSys("COM2:", "2400", "MARY JONES", "GR"));
    port->OpenOk = false;
    EXPECT_EQ(test::ExitCodeOf([] { DoorInit(); }), 1);
    const std::string device = UartDevicePath(2);
    // A reverse search from position 0 finds the text only at the start, so this is a starts-with
    // check.
    EXPECT_EQ(platform::EndNotice().rfind(
                  "zavvote: the serial device " + device + " for COM2 cannot be opened (", 0),
              0u)
        << platform::EndNotice();
    EXPECT_NE(platform::EndNotice().find("ZAVVOTE_COM2"), std::string::npos);
    EXPECT_NE(Log().find("Serial device " + device + " for COM2 cannot be"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("Terminating program.\r\n\r\n"), std::string::npos) << Log();
    // The failure logs its own termination line, never the normal "exited" line.
    EXPECT_EQ(Count(Log(), "exited ZAV-Vote."), 0u);
    EXPECT_NE(ScreenText().find("Unable to open " + device + " for COM2"), std::string::npos);
    EXPECT_EQ(port->Sent, "");
}

// Sets up a running remote session on COM1 in graphics mode 3, holding the lock, with text on the
// status row 25.
class ExitTest : public InitExitTest {
  protected:
    void SetUp() override {
        InitExitTest::SetUp();
        Door.DataPath = Dir();
        Door.PortOpen = true;
        Caller.UserName = "Mary Jones";
        Caller.GraphicsMode = 3;
        Caller.ComPort = 1;
        // The lock gets six 0x01 bytes, so a test can read it back to prove it was left untouched.
        WriteFile("INUSE.FLG", std::string(6, '\x01'));
        Door.InUseHeld = true;
        Screen().PutText(1, 25, "status line", 0x1F);
    }
};

// A normal end removes the lock and logs the caller's exit line followed by a blank line. It sends
// the cursor move and then the colour reset, flushes the port, blanks row 25 and gives the window
// back its 25 rows.
TEST_F(ExitTest, NormalEndRemovesTheLockLogsAndParksTheCursor) {
    EXPECT_EQ(test::ExitCodeOf([] { DoorExit(); }), 0);
    EXPECT_FALSE(Exists("INUSE.FLG"));
    EXPECT_NE(Log().find("Mary Jones exited ZAV-Vote.\r\n\r\n"), std::string::npos);
    // The cursor parked, and the caller handed back in the terminal's own colours.
    EXPECT_EQ(port->Sent, "\x1b[24;1f\x1b[0m");
    EXPECT_TRUE(Called("Flush"));
    EXPECT_EQ(Screen().RowText(25), std::string(80, ' '));
    EXPECT_EQ(Screen().WindowBottom(), 25);
}

TEST_F(ExitTest, ALockThisSessionDoesNotHoldIsLeftAlone) {
    // Ended before the in-use check found the door free: the lock is another node's.
    Door.InUseHeld = false;
    // Output with the carrier gone ends the session with code 0. The lock, not held by this
    // session, keeps its bytes, and the exit line is still logged once.
    port->Carrier = false;
    EXPECT_EQ(test::ExitCodeOf([] { PutString("Hello"); }), 0);
    EXPECT_EQ(ReadFile("INUSE.FLG"), std::string(6, '\x01'));
    EXPECT_EQ(Count(Log(), "exited ZAV-Vote."), 1u);
}

// When time is up, only the colour reset reaches the caller, and the lock and the log are handled
// as in a normal end.
TEST_F(ExitTest, TimeUpSkipsTheCursorMoveButNotTheColourReset) {
    Door.TimeUp = true;
    EXPECT_EQ(test::ExitCodeOf([] { DoorExit(); }), 0);
    EXPECT_EQ(port->Sent, "\x1b[0m");
    EXPECT_FALSE(Exists("INUSE.FLG"));
    EXPECT_EQ(Count(Log(), "exited ZAV-Vote."), 1u);
}

// A lock already removed does not stop the end, which still exits with 0 and logs once.
TEST_F(ExitTest, ALockAlreadyGoneIsIgnored) {
    std::filesystem::remove(PathOf("INUSE.FLG"));
    EXPECT_EQ(test::ExitCodeOf([] { DoorExit(); }), 0);
    EXPECT_EQ(Count(Log(), "exited ZAV-Vote."), 1u);
}

// The end through carrier loss sends nothing. It writes the carrier message on local row 24, sets
// CarrierLostFlag and still removes the lock and logs the exit.
TEST_F(ExitTest, LostCarrierOnOutputEndsThroughTheCarrierLostPath) {
    port->Carrier = false;
    EXPECT_EQ(test::ExitCodeOf([] { PutString("Hello"); }), 0);
    EXPECT_EQ(port->Sent, "");
    EXPECT_EQ(Screen().RowText(24).substr(0, 36), "Carrier dropped, returning to BBS...");
    EXPECT_TRUE(Door.CarrierLostFlag);
    EXPECT_FALSE(Exists("INUSE.FLG"));
    EXPECT_EQ(Count(Log(), "exited ZAV-Vote."), 1u);
}

// Losing the carrier inside DoorExit must not start a second end, so there is one exit line and
// nothing sent.
TEST_F(ExitTest, CarrierDroppingDuringTheEndWritesOneExitLine) {
    port->Carrier = false; // DoorExit's cursor move finds no caller
    EXPECT_EQ(test::ExitCodeOf([] { DoorExit(); }), 0);
    EXPECT_EQ(Count(Log(), "exited ZAV-Vote."), 1u);
    EXPECT_EQ(port->Sent, "");
}

TEST_F(ExitTest, HangupSignalBecomesACarrierLossAtTheNextOutput) {
    struct Case {
        bool Local;
    };
    for (Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.Local);
        // Each case restores a running session, so Count sees only this case's log. Exiting is
        // cleared, the lock is rewritten and the old log is removed.
        Door.Exiting = false;
        Caller.LocalMode = c.Local;
        WriteFile("INUSE.FLG", "xxxxxx");
        std::filesystem::remove(PathOf("VADEVOZ.LOG"));
        // The raised hangup flag makes the next PutLine end through carrier loss, for local
        // sessions as well as remote ones.
        platform::RaiseHangupFlag();
        EXPECT_EQ(test::ExitCodeOf([] { PutLine("still there?"); }), 0);
        EXPECT_EQ(port->Sent, "");
        EXPECT_FALSE(Exists("INUSE.FLG"));
        EXPECT_EQ(Count(Log(), "exited ZAV-Vote."), 1u);
        platform::ClearHangupSignal();
    }
}

// PutChar sends its byte and returns even with no carrier, so it does not end the door.
TEST_F(ExitTest, PutCharSendsWithoutTheCarrierCheck) {
    port->Carrier = false;
    EXPECT_EQ(test::ExitCodeOf([] { PutChar('x'); }), -1);
    EXPECT_EQ(port->Sent, "x");
}

// The cases cover each way the port is left. A remote open port is flushed and then closed.
// FossilKeepOpen skips the close. A port not marked open is closed without a flush. A local
// session makes no port calls. Every remote case leaves PortOpen false.
TEST_F(ExitTest, ExitCleanupDrainsAndReleasesThePort) {
    struct Case {
        bool Local, KeepOpen, PortOpen;
        std::vector<std::string> Calls;
    };
    const Case cases[] = {
        {false, false, true, {"Flush", "Close 1"}},
        {false, true, true, {"Flush"}},
        {false, false, false, {"Close 1"}},
        {true, false, true, {}},
    };
    for (const auto& c : cases) {
        port->Calls.clear();
        Caller.LocalMode = c.Local;
        Cfg.FossilKeepOpen = c.KeepOpen;
        Door.PortOpen = c.PortOpen;
        ExitCleanup();
        EXPECT_EQ(port->Calls, c.Calls);
        if (!c.Local) {
            EXPECT_FALSE(Door.PortOpen);
        }
    }
}

// The monotonic clock advances exactly 250 ms across the delay, and the fake port is pumped at
// least once while it waits.
TEST_F(ExitTest, DelayKeepsThePortPumped) {
    const auto start = platform::MonotonicMs();
    Delay(250);
    EXPECT_EQ(platform::MonotonicMs() - start, 250);
    EXPECT_GT(port->Pumps, 0);
}

} // namespace
} // namespace zv
