#include "door/run_error.h"

#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "door/init_exit.h"
#include "door/log.h"
#include "door/output.h"
#include "localscreen/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/state.h"

#include <string>

namespace zv {

RunErrorState RunErr;

namespace {

struct ErrorText {
    int Number;
    std::string_view Text;
};

constexpr ErrorText kErrorTexts[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};

bool gReporting = false;

void ResetRunErrorStateImpl() {
    RunErr = RunErrorState{};
    gReporting = false;
}

const bool kRegistered = platform::RegisterStateReset(&ResetRunErrorStateImpl);

// A stable id of a call site: FNV-1a over the source file's name (without its directory, so
// the id does not depend on where the tree was built) and the line.
std::uint32_t SiteId(const std::source_location& site) {
    std::string_view file = site.file_name();
    if (auto slash = file.rfind('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    std::string key(file);
    key += ':' + std::to_string(site.line());
    std::uint32_t h = 2166136261u;
    for (unsigned char c : key) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string ProgramDirectoryForLock() {
    return Door.DataPath.empty() ? ProgramDataPath() : Door.DataPath;
}

// The file the failed operation was on, named fully, when the error is the one that
// operation returned (an error of another kind names no file).
std::string FailedFile() {
    const platform::FileFailure& failed = platform::LastFileFailure();
    if (failed.Path.empty() || failed.Error != RunErr.Number) return {};
    return FullPath(failed.Path);
}

// The report: lock released, the caller's and the local screen cleared and told, the log
// told. Runs once; the error is then cleared so that the program ends with 0.
void Report() {
    if (!RunErr.AddressSet || gReporting) return;
    gReporting = true;
    // Output from here on must not start another end of the session.
    Door.Exiting = true;

    // Taken before the lock goes and the log opens its own file: a data file that is a FIFO
    // or a device in the door directory is named in the log, and so is the file the failed
    // operation was on.
    const std::string refusal = RunErr.Number == 5 ? platform::LastOpenRefusal() : std::string();
    const std::string failedFile = FailedFile();
    // Who may write the file matters when it was refused for its permissions; a FIFO or a
    // device in its place says so itself.
    const std::string access = RunErr.Number == 5 && refusal.empty() && !failedFile.empty()
                                   ? platform::DescribeAccess(failedFile)
                                   : "";

    if (Door.InUseHeld)
        platform::RemoveFile(platform::ResolvePath(ProgramDirectoryForLock(), kInUseFileName));
    const std::string n = std::to_string(RunErr.Number);
    const std::string a = HexWord(RunErr.Segment) + ":" + HexWord(RunErr.Offset);

    // The local screen always shows the report, cleared through the interpreter even when
    // the error came before the interpreter was switched on. Before the door has chosen its
    // console (a fault while reading the configuration) the report opens it as the
    // configuration messages do.
    Cfg.LocalDisplayOff = false;
    Out.LocalAnsi = true;
    if (ConsoleIsHeadless()) ConsoleOpenForSession(!Cfg.LocalSwitch && !Caller.LocalMode);
    // The log first: a caller's line that stalls the output must not cost the sysop's trace.
    std::string_view text = RunErrorText(RunErr.Number);
    const std::string what = std::string(text.empty() ? "no text" : text);
    bool logged = true;
    if (!refusal.empty()) logged = WriteLog(refusal) && logged;
    if (!failedFile.empty() && refusal.empty())
        logged = WriteLog(what + ": " + failedFile) && logged;
    if (!access.empty()) logged = WriteLog(access) && logged;
    logged = WriteLog("Runtime error #" + n + " at " + a) && logged;
    WriteLog("");
    // A fault whose cause is known (a configuration cut short) has said so already.
    NoteForSysop("run-time error " + n + " (" + what + ") at " + a +
                 (failedFile.empty() ? std::string() : " on " + failedFile) +
                 (access.empty() ? std::string() : " (" + access + ")") +
                 (logged ? ", logged in " + FullPath(LogFilePath())
                         : std::string(Cfg.LoggingDisabled ? ", not logged (logging is off)"
                                                           : ", not logged (the log cannot be "
                                                             "written)")) +
                 "; quote the address when reporting the fault");
    PutString("\x1b[0m\x1b[2JRuntime Error (" + n + "): ");
    PutLine(text.empty() ? std::string_view(n) : text);
    PutLine("Address = " + a);

    RunErr = RunErrorState{};
    platform::ExitCode() = 0;
    ConsolePresent();
}

void RunErrorHook() {
    Report();
}

void ConfigLayerRunError(int number) {
    RunError(number);
}

// The sysop's line when standard error would carry it to the caller: the log alone. Before
// the door directory is known (a configuration failure) the log is the program directory's.
void LogSysopLine(std::string_view line) {
    const bool early = Door.DataPath.empty();
    if (early) Door.DataPath = ProgramDataPath();
    WriteLog(line);
    if (early) Door.DataPath.clear();
}

} // namespace

void ResetRunErrorState() {
    ResetRunErrorStateImpl();
}

std::string HexWord(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value = static_cast<std::uint16_t>(value >> 4);
    }
    return s;
}

std::string_view RunErrorText(int number) {
    for (const auto& e : kErrorTexts)
        if (e.Number == number) return e.Text;
    return {};
}

void InstallRunErrorHook() {
    platform::InstallExitHook(&RunErrorHook);
    SetRunErrorHandler(&ConfigLayerRunError);
    SetSysopLineLogger(&LogSysopLine);
}

[[noreturn]] void RunError(int number, std::source_location site) {
    if (!gReporting) {
        const std::uint32_t id = SiteId(site);
        RunErr.Number = number;
        RunErr.AddressSet = true;
        RunErr.Segment = static_cast<std::uint16_t>(id >> 16);
        RunErr.Offset = static_cast<std::uint16_t>(id & 0xFFFF);
        // Reported at once, while the port and the console are still there; the hook that
        // runs at the end only catches an error that was not reported yet.
        Report();
    }
    platform::EndProgram(RunErr.AddressSet ? number : 0);
}

} // namespace zv
