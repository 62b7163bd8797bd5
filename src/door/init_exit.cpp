#include "door/init_exit.h"

#include "comm/fossil.h"
#include "comm/line_wait.h"
#include "comm/link_filter.h"
#include "comm/port_switch.h"
#include "comm/uart.h"
#include "config/config_file.h"
#include "config/door32.h"
#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/run_error.h"
#include "door/sysop_keys.h"
#include "localscreen/ansi_interpreter.h"
#include "localscreen/console.h"
#include "localscreen/local_screen.h"
#include "localscreen/multitasker.h"
#include "localscreen/video.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/poll.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/text.h"

#include <algorithm>
#include <array>

namespace zv {

DoorState Door;

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetDoorState);

// Once the session has decided to end, output still queued for the caller gets this long
// without the line taking anything (a caller who has stopped reading), and this long in all
// (a slow modem still moving); then it is dropped and the door ends.
constexpr std::int64_t kDrainStallMs = 3000;
constexpr std::int64_t kDrainLimitMs = 60000;
// No wait lasts longer than this (every real deadline is nearer).
constexpr int kLongestWaitMs = 60000;
// While output waits for a caller who does not read, the door looks at its clocks and the
// sysop's keys this often.
constexpr int kLineWaitCheckMs = 1000;

int MsUntilSeconds(double seconds) {
    if (!(seconds < kLongestWaitMs / 1000.0)) return kLongestWaitMs;
    if (seconds < 0) return 0;
    // Just past the moment, so the wake-up finds it reached.
    return static_cast<int>(seconds * 1000.0) + 1;
}

bool KickPending() {
    if (In.HaveConsoleAhead && In.ConsoleAhead.Ch == 0 && In.ConsoleAhead.Scan == ScanAltT)
        return true;
    return ConsoleKeyQueued(ScanAltT);
}

// The door's part of every wait for a line that takes no more output (comm/line_wait.h). A
// caller who has stopped reading holds the door inside its output: the idle timeout, the time
// limit and the sysop's kick are looked at from here, and once the session is ending its output
// gets kDrainStallMs of a line that takes nothing before it is dropped. The ends themselves
// happen at the next key wait.
int DoorLineWait() {
    // The session's own ends count once its port is open (the caller's time is known then).
    if (Door.EndingSinceMs < 0 &&
        (Door.Exiting || platform::ProgramEnding() || platform::HangupSignalled() ||
         (Door.PortOpen && (IdleSecondsLeft() < 0 || MinutesLeft() < 1 || KickPending()))))
        BeginSessionEnd();
    if (Door.EndingSinceMs >= 0) {
        // Given up once, given up for good: dropping the queue (and the device's own queue)
        // makes room that would otherwise pass for a line taking bytes again.
        if (Door.OutputDropped) return -1;
        const std::int64_t moved = std::max(Door.EndingSinceMs, LineLastMovedMs());
        const std::int64_t end =
            std::min(moved + kDrainStallMs, Door.EndingSinceMs + kDrainLimitMs);
        const std::int64_t left = end - platform::MonotonicMs();
        if (left > 0) return static_cast<int>(std::min<std::int64_t>(left, kLineWaitCheckMs));
        Door.OutputDropped = true;
        return -1;
    }
    ConsolePresent();
    return std::min(kLineWaitCheckMs, MsUntilSeconds(IdleSecondsLeft()));
}
// In place wherever the door is linked in, before any port is opened.
const bool kLineWaitHooked = (SetLineWaitHook(&DoorLineWait), true);

constexpr std::string_view kFossilBox[] = {
    "             ┌───────────────────────────────────────────────────┐"_cp,
    "             │  Unable to initialise the FOSSIL driver.  Please  │"_cp,
    "             │ check to make sure that it is installed properly, │"_cp,
    "             │   or switch to internal communications routines.  │"_cp,
    "             └───────────────────────────────────────────────────┘"_cp,
};

void LocalColour(int fg, int bg) {
    Screen().SetForeground(fg);
    Screen().SetBackground(bg);
    Out.LocalFg = static_cast<std::uint8_t>(fg);
    Out.LocalBg = static_cast<std::uint8_t>(bg);
}

// The local screen only: the port is not open (or not to be used) when this is shown.
// `sysopLine` is the standard-error line: why, and what the BBS set-up must change.
[[noreturn]] void FossilFailure(const std::string& sysopLine) {
    NoteForSysop(sysopLine);
    LocalScreen& s = Screen();
    s.Write("\r\n");
    for (std::string_view line : kFossilBox) {
        s.Write(line);
        s.Write("\r\n");
    }
    WriteLog("FOSSIL initialisation failure.  Terminating program.");
    WriteLog("");
    Delay(1000);
    platform::EndProgram(1);
}

// The serial device (UseFossil = no) could not be opened: nothing can reach the caller, so
// the sysop learns which device and why, and the BBS an exit code it can act on.
[[noreturn]] void SerialFailure() {
    const std::string port = "COM" + std::to_string(Caller.ComPort);
    const std::string device = UartDevicePath(Caller.ComPort);
    const std::string why = Uart.OpenFailure.empty() ? "reason unknown" : Uart.OpenFailure;
    NoteForSysop("the serial device " + device + " for " + port + " cannot be opened (" + why +
                 "; logged in " + FullPath(LogFilePath()) +
                 "); give the BBS user access to it, "
                 "name another device with ZAVVOTE_" +
                 port + ", or set UseFossil = yes with zavvote-config for the standard-input link");
    LocalScreen& s = Screen();
    s.Write("\r\nUnable to open " + device + " for " + port + ": " + why + ".\r\n");
    WriteLog("Serial device " + device + " for " + port + " cannot be opened: " + why +
             ".  Terminating program.");
    WriteLog("");
    Delay(1000);
    platform::EndProgram(1);
}

} // namespace

void ResetDoorState() {
    Door = DoorState{};
}

std::string ProgramDataPath() {
    if (!Cfg.ProgramDir.empty()) return Cfg.ProgramDir;
    return platform::ProgramDirectory(Cfg.ProgramPath.empty() ? nullptr : Cfg.ProgramPath.c_str());
}

bool CarrierPresent() {
    if (platform::HangupSignalled()) return false;
    // A local session's line is its console: a console that has gone is a lost carrier.
    if (Caller.LocalMode) return !ConsoleLost();
    return CommCarrier();
}

void BeginSessionEnd() {
    if (Door.EndingSinceMs < 0) Door.EndingSinceMs = platform::MonotonicMs();
}

int HousekeepingWaitMs() {
    int ms = MsUntilStatusChange(!ConsoleIsHeadless());
    ms = std::min(ms, MsUntilSeconds(IdleSecondsLeft()));
    const int decode = ConsoleMsUntilKeyDecode();
    if (decode >= 0) ms = std::min(ms, decode);
    if (!Caller.LocalMode && Door.PortOpen) {
        const int check = CommWaitFds().CheckMs;
        if (check >= 0) ms = std::min(ms, check);
    }
    return std::clamp(ms, 0, kLongestWaitMs);
}

const char* EnvironmentText(int multitaskerType) {
    switch (multitaskerType) {
    case 1:
        return "DESQview Detected";
    case 2:
        return "Windows 3.xx Detected";
    case 3:
        return "OS/2 Detected";
    case 4:
        return "Win/NT Detected";
    case 5:
        return "Dos 5.0 with Network Detected";
    case 6:
        return "Dos 5.0+ Detected";
    default:
        return "No Multiplexer Detected";
    }
}

void GiveTimeSlice(std::int64_t untilMs) {
    const bool remote = !Caller.LocalMode && Door.PortOpen;
    // What is queued for the caller goes out before the door sleeps.
    if (remote) CommPump();
    ConsolePresent();
    // Input the pump (or an earlier look) has already taken from the descriptor would not wake
    // the poll: a key in memory means no sleep at all. What makes no key is consumed here, so a
    // flood of it never leaves the read-ahead full and the descriptor out of the wait.
    if (InputHeld()) return;
    std::int64_t timeout = HousekeepingWaitMs();
    if (untilMs >= 0)
        timeout = std::clamp<std::int64_t>(untilMs - platform::MonotonicMs(), 0, timeout);
    const CommWaitSet line = remote ? CommWaitFds() : CommWaitSet{};
    const platform::WaitFd fds[] = {
        {line.ReadFd, true, false}, {line.WriteFd, false, true}, {ConsoleInputFd(), true, false}};
    platform::WaitForEvents(fds, static_cast<int>(timeout));
    if (remote) CommPump();
}

void Delay(int ms) {
    const std::int64_t end = platform::MonotonicMs() + std::max(ms, 0);
    const bool remote = !Caller.LocalMode && Door.PortOpen;
    for (;;) {
        if (remote) CommPump();
        ConsolePresent();
        const std::int64_t now = platform::MonotonicMs();
        if (now >= end) break;
        // A pause: keys wait for the key wait after it (waking on them would only come back
        // here); output the line can take goes on, and a line without carrier events is
        // looked at in time.
        const CommWaitSet line = remote ? CommWaitFds() : CommWaitSet{};
        std::int64_t timeout = end - now;
        if (line.CheckMs >= 0) timeout = std::min<std::int64_t>(timeout, line.CheckMs);
        const platform::WaitFd out{line.WriteFd, false, true};
        platform::WaitForEvents(std::span<const platform::WaitFd>(&out, 1),
                                static_cast<int>(timeout));
    }
}

void OpenPort() {
    CommOpen(Caller.ComPort);
    CommSetRate(Cfg.LockedBaud != 0 ? Cfg.LockedBaud : Caller.BaudRate);
    Door.PortOpen = true;
}

void ClosePort() {
    if (Door.PortOpen) CommFlush();
    if (!Cfg.FossilKeepOpen) CommClose(Caller.ComPort);
    Door.PortOpen = false;
}

void ExitCleanup() {
    if (!Caller.LocalMode) ClosePort();
    // There is no video mode to put back on this platform; the cursor is.
    ShowCursor();
}

void DoorInit() {
    // Local screen and session flags.
    ResetInterpreter();
    Out.LocalAnsi = false;
    Status.HelpShown = false;
    Status.ChatActive = false;
    Screen().SetWindow(1, LocalScreen::Rows);
    LocalColour(7, 0);
    Screen().ClearScreen();
    Screen().SetWindow(1, 24);

    Caller.NodeNumber = 1;
    Caller.ComPort = 0;
    // The idle clock runs from here already: output that waits for the caller before the end
    // of the initialisation must not count as an idle spell since midnight.
    In.LastKeyTime = ClockSeconds();
    Door.CarrierLostFlag = false;
    Door.TimeUp = false;
    Door.PortOpen = false;

    if (!Door.ExitCleanupInstalled) {
        platform::InstallExitHook(&ExitCleanup);
        // A hang-up or termination only raises a flag: the next output or poll acts on it.
        platform::InstallSignalHandlers();
        Door.ExitCleanupInstalled = true;
    }
    Status.FullRedraw = true;

    // Configuration, with the port table handed over as the defaults.
    std::array<std::uint16_t, 4> bases{};
    std::array<std::uint8_t, 4> irqs{};
    CommGetPortTable(bases, irqs);
    for (std::size_t i = 0; i < 4; ++i)
        Cfg.PortTable[i] = {bases[i], irqs[i]};
    LoadConfiguration();

    Screen().ClearWindow();
    Screen().SetWindow(1, 24);
    LocalColour(7, 0);

    const platform::DateTime now = platform::Now();
    Door.SessionStart = {static_cast<std::uint16_t>(now.Hour),
                         static_cast<std::uint16_t>(now.Minute),
                         static_cast<std::uint16_t>(now.Second)};

    ReadDropFile();
    if (Caller.LocalMode && Caller.SecurityLevel == 0) Caller.SecurityLevel = Cfg.SysopLevel;
    Door.SysopFullName = std::string(TrimTrailingSpaces(ProperCase(Cfg.SysopName).substr(0, 40)));

    for (std::size_t i = 0; i < 4; ++i) {
        bases[i] = Cfg.PortTable[i].Base;
        irqs[i] = Cfg.PortTable[i].Irq;
    }
    CommSetPortTable(bases, irqs);

    // Where the sysop's console is depends on where the caller is: a caller on the standard
    // streams leaves the console to ZAVVOTE_CONSOLE.
    // DOOR32.SYS puts the caller on a link the BBS opened (a handle of its own or the
    // standard streams): the link driver serves it whatever UseFossil says.
    int handle = kBadHandle;
    const bool onHandle = !Caller.LocalMode && Door32Descriptor(handle);
    const bool onLink = !Caller.LocalMode && (Cfg.UseFossil || Door32.OnLink);
    if (ConsoleIsHeadless()) ConsoleOpenForSession(onLink && !onHandle);

    if (!Caller.LocalMode) {
        Port.FossilKeepOpen = Cfg.FossilKeepOpen;
        Filter.Telnet = Cfg.TelnetMode;
        Filter.Utf8 = Cfg.Utf8Mode;
        if (onLink)
            CommSelectFossil();
        else
            CommSelectInternal();
        if (onHandle) {
            if (handle < 0)
                FossilFailure("the drop file " + FullPath(DropFileRead()) +
                              " line 2 names no handle the door was started with; have the BBS "
                              "pass the caller's handle (or -1 for the standard streams) there");
            FossilAttach(handle, handle);
        }
        OpenPort();
        if (!onLink && !Port.PortOpenOk) SerialFailure();
        if (onLink && !Port.PortOpenOk)
            FossilFailure("the caller's link on standard input and output is not open (logged in " +
                          FullPath(LogFilePath()) +
                          "); start the door with the caller on them, or set UseFossil = no "
                          "with zavvote-config for a serial device");
    }

    // No DESQview on this platform: the confirmation never answers.
    Door.DesqviewConfirmed = false;

    Out.CurrentFg = 7;
    Out.CurrentBg = 0;
    if (Caller.GraphicsMode == kGraphicsAnsi) {
        SetForeground(15);
        SetBackground(1);
    }

    Status.TimeAdjust = 0;

    if (Caller.NodeNumber == 0) Caller.NodeNumber = 1;
    if (!Cfg.KeepNetworkDos && MultitaskerType == 5) MultitaskerType = 6;

    LocalColour(7, 0);
    Screen().Write(EnvironmentText(MultitaskerType));
    Screen().Write("\r\n");
    GiveTimeSlice(platform::MonotonicMs());

    // Kept as the system spells it: upper-casing a POSIX path would break it.
    Door.DataPath = ProgramDataPath();

    In.LastKeyTime = ClockSeconds();
}

[[noreturn]] void DoorExit() {
    // Reached at most once: an end that starts while another is under way only finishes it.
    if (Door.Exiting) platform::EndProgram(platform::ExitCode());
    Door.Exiting = true;
    BeginSessionEnd();

    if (Door.InUseHeld) platform::RemoveFile(platform::ResolvePath(Door.DataPath, kInUseFileName));
    WriteLog(Caller.UserName + " exited ZAV-Vote.");
    WriteLog("");

    if (!Door.CarrierLostFlag && !Door.TimeUp && Caller.GraphicsMode >= kGraphicsAnsi)
        MoveCursor(1, 24);
    // The caller goes back to the BBS in the terminal's own colours, not the door's last one.
    if (!Door.CarrierLostFlag && !Caller.LocalMode && Door.PortOpen &&
        Caller.GraphicsMode >= kGraphicsAnsi)
        SendToCallerAsIs(kTerminalNormal);
    if (!Door.CarrierLostFlag && !Door.TimeUp) {
        if (!Caller.LocalMode && Door.PortOpen && Port.PortDriver == kInternalDriver) CommFlush();
    }

    LocalScreen& s = Screen();
    s.SetWindow(1, LocalScreen::Rows);
    s.SetBackground(0);
    Out.LocalBg = 0;
    s.GotoXY(1, LocalScreen::Rows);
    s.ClearToEndOfLine();

    platform::EndProgram(0);
}

[[noreturn]] void CarrierLost() {
    if (Door.Exiting) DoorExit();
    BeginSessionEnd();
    LocalScreen& s = Screen();
    s.GotoXY(1, 24);
    LocalColour(15, 0);
    s.Write("Carrier dropped, returning to BBS...");
    Door.CarrierLostFlag = true;
    WriteLog(LangString(kStrLogDroppedCarrier));
    DoorExit();
}

} // namespace zv
