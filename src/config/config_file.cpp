#include "config/config_file.h"

#include "config/command_line.h"
#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "localscreen/local_screen.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/exit.h"

#include "platform/files.h"
#include <algorithm>

namespace zv {

namespace {

using Bytes = std::span<const std::uint8_t, kConfigRecordSize>;

// A stored length beyond the field's capacity is cut to the capacity.
std::string GetString(Bytes b, std::size_t at, std::size_t capacity) {
    std::size_t len = std::min<std::size_t>(b[at], capacity);
    return std::string(reinterpret_cast<const char*>(b.data() + at + 1), len);
}

void PutString(ConfigBytes& b, std::size_t at, std::size_t capacity, const std::string& s) {
    std::size_t len = std::min(s.size(), capacity);
    b[at] = static_cast<std::uint8_t>(len);
    for (std::size_t i = 0; i < len; ++i)
        b[at + 1 + i] = static_cast<std::uint8_t>(s[i]);
}

// The configuration is read before the port is open: the sysop alone sees these. Whether
// the caller is on the standard streams is not known yet, so only a local session (/L) may
// take the controlling terminal.
[[noreturn]] void ConfigurationFailure(std::string_view lines, int pauseMs) {
    Screen().Write(lines);
    PresentToSysop(!Cfg.LocalSwitch);
    platform::SleepMs(pauseMs);
    platform::EndProgram(0);
}

} // namespace

ConfigRecord DecodeConfigRecord(Bytes b) {
    ConfigRecord r;
    r.Version = b[0];
    r.SysopName = GetString(b, 1, 26);
    r.BbsName = GetString(b, 28, 26);
    r.AnonymousBoothsAllowed = b[55];
    r.CreateLevel = GetLe16(&b[56]);
    r.AddAnswerLevel = GetLe16(&b[58]);
    r.SysopLevel = GetLe16(&b[60]);
    r.FilterEnabled = b[62];
    r.FilterMaskChar = b[63];
    r.BoothExpiryDays = b[64];
    r.LoggingDisabled = b[65];
    r.AutoVoteMustMove = b[67];
    r.ColourUpper = b[68];
    r.ColourLower = b[69];
    r.ColourDigit = b[70];
    r.ColourPunct = b[71];
    r.ColourOther = b[72];
    r.ColourPrompt = b[73];
    r.ColourFrame = b[74];
    r.ColourInput = b[75];
    r.ColourBarFore = b[76];
    r.ColourBarBack = b[77];
    r.ColourHighlight = b[78];
    r.ColourDisabled = b[79];
    r.LockedBaud = static_cast<std::int32_t>(GetLe32(&b[80]));
    r.ConfirmVote = b[88];
    r.InactivityTimeout = GetLe16(&b[89]);
    r.ConfirmReturn = b[91];
    r.SeveralAddedAnswers = b[92];
    r.DefaultLanguage = GetString(b, 93, 8);
    r.AliasesEnabled = b[102];
    r.PauseSpinner = GetString(b, 103, 6);
    r.FrameShimmer = b[110];
    r.OwnBoothDeletion = b[111];
    r.UseFossil = b[112];
    r.FossilKeepOpen = b[113];
    r.AutoVoteLimit = b[114];
    r.BracketLeft = b[115];
    r.BracketRight = b[116];
    r.NewestFirst = b[117];
    r.SeveralVotesAllowed = b[118];
    r.UpdateCommentAliases = b[119];
    r.MultiNode = b[120] == kMultiNodeOn ? kMultiNodeOn : 0;
    r.Byte127Backspace = b[121] == kByte127BackspaceOn ? kByte127BackspaceOn : 0;
    return r;
}

ConfigBytes EncodeConfigRecord(const ConfigRecord& r) {
    ConfigBytes b{};
    b[0] = r.Version;
    PutString(b, 1, 26, r.SysopName);
    PutString(b, 28, 26, r.BbsName);
    b[55] = r.AnonymousBoothsAllowed;
    PutLe16(&b[56], r.CreateLevel);
    PutLe16(&b[58], r.AddAnswerLevel);
    PutLe16(&b[60], r.SysopLevel);
    b[62] = r.FilterEnabled;
    b[63] = r.FilterMaskChar;
    b[64] = r.BoothExpiryDays;
    b[65] = r.LoggingDisabled;
    b[67] = r.AutoVoteMustMove;
    b[68] = r.ColourUpper;
    b[69] = r.ColourLower;
    b[70] = r.ColourDigit;
    b[71] = r.ColourPunct;
    b[72] = r.ColourOther;
    b[73] = r.ColourPrompt;
    b[74] = r.ColourFrame;
    b[75] = r.ColourInput;
    b[76] = r.ColourBarFore;
    b[77] = r.ColourBarBack;
    b[78] = r.ColourHighlight;
    b[79] = r.ColourDisabled;
    PutLe32(&b[80], static_cast<std::uint32_t>(r.LockedBaud));
    b[88] = r.ConfirmVote;
    PutLe16(&b[89], r.InactivityTimeout);
    b[91] = r.ConfirmReturn;
    b[92] = r.SeveralAddedAnswers;
    PutString(b, 93, 8, r.DefaultLanguage);
    b[102] = r.AliasesEnabled;
    PutString(b, 103, 6, r.PauseSpinner);
    b[110] = r.FrameShimmer;
    b[111] = r.OwnBoothDeletion;
    b[112] = r.UseFossil;
    b[113] = r.FossilKeepOpen;
    b[114] = r.AutoVoteLimit;
    b[115] = r.BracketLeft;
    b[116] = r.BracketRight;
    b[117] = r.NewestFirst;
    b[118] = r.SeveralVotesAllowed;
    b[119] = r.UpdateCommentAliases;
    b[120] = r.MultiNode;
    b[121] = r.Byte127Backspace;
    return b;
}

void ApplyConfigRecord(const ConfigRecord& r) {
    Cfg.SysopName = r.SysopName.substr(0, 26);
    Cfg.BbsName = r.BbsName.substr(0, 26);
    Cfg.AnonymousBoothsAllowed = r.AnonymousBoothsAllowed != 0;
    Cfg.CreateLevel = r.CreateLevel;
    Cfg.AddAnswerLevel = r.AddAnswerLevel;
    Cfg.SysopLevel = r.SysopLevel;
    Cfg.FilterEnabled = r.FilterEnabled != 0;
    Cfg.FilterMaskChar = r.FilterMaskChar;
    Cfg.BoothExpiryDays = r.BoothExpiryDays;
    Cfg.LoggingDisabled = r.LoggingDisabled != 0;
    Cfg.AutoVoteMustMove = r.AutoVoteMustMove != 0;
    Cfg.ColourUpper = r.ColourUpper;
    Cfg.ColourLower = r.ColourLower;
    Cfg.ColourDigit = r.ColourDigit;
    Cfg.ColourPunct = r.ColourPunct;
    Cfg.ColourOther = r.ColourOther;
    Cfg.ColourPrompt = r.ColourPrompt;
    Cfg.ColourFrame = r.ColourFrame;
    Cfg.ColourInput = r.ColourInput;
    Cfg.ColourBarFore = r.ColourBarFore;
    Cfg.ColourBarBack = r.ColourBarBack;
    Cfg.ColourHighlight = r.ColourHighlight;
    Cfg.ColourDisabled = r.ColourDisabled;
    Cfg.LockedBaud = r.LockedBaud;
    Cfg.ConfirmVote = r.ConfirmVote != 0;
    Cfg.InactivityTimeout = r.InactivityTimeout;
    Cfg.ConfirmReturn = r.ConfirmReturn != 0;
    Cfg.SeveralAddedAnswers = r.SeveralAddedAnswers != 0;
    Cfg.DefaultLanguage = r.DefaultLanguage.empty() ? "DEFAULT" : r.DefaultLanguage.substr(0, 8);
    Cfg.AliasesEnabled = r.AliasesEnabled != 0;
    Cfg.PauseSpinner = r.PauseSpinner.substr(0, 6);
    Cfg.FrameShimmer = r.FrameShimmer != 0;
    Cfg.OwnBoothDeletion = r.OwnBoothDeletion != 0;
    Cfg.FossilKeepOpen = r.FossilKeepOpen != 0;
    Cfg.UseFossil = r.UseFossil != 0 || Cfg.FossilKeepOpen;
    Cfg.AutoVoteLimit = r.AutoVoteLimit;
    Cfg.BracketLeft = r.BracketLeft;
    Cfg.BracketRight = r.BracketRight;
    Cfg.NewestFirst = r.NewestFirst != 0;
    Cfg.SeveralVotesAllowed = r.SeveralVotesAllowed != 0;
    Cfg.UpdateCommentAliases = r.UpdateCommentAliases != 0;
    Cfg.MultiNode = r.MultiNode != 0;
    Cfg.Byte127Backspace = r.Byte127Backspace != 0;
}

void LoadConfiguration() {
    Cfg.FileBaseName = kDefaultFileBaseName;
    Caller.SecurityLevel = 0;
    Caller.ComPort = 0;
    Cfg.MaxTimeLeft = 999;
    Cfg.KeepNetworkDos = false;
    Cfg.LocalDisplayOff = false;
    Cfg.LocalSwitch = false;
    Cfg.CommandLineBaud = 0;

    ParseCommandLine();

    // The door only reads the file, so it is opened for reading: a write-protected
    // configuration is still found.
    platform::File file;
    const std::string here = platform::ResolvePath("", kConfigFileName);
    std::string path = here;
    if (file.Open(path, platform::OpenMode::Read) != 0) {
        path = platform::ResolvePath(Cfg.ProgramDir, kConfigFileName);
        if (file.Open(path, platform::OpenMode::Read) != 0) {
            // One that is there but cannot be opened is not missing: say which.
            if (platform::IsRegularFile(here) || platform::IsRegularFile(path)) {
                const std::string& there = platform::IsRegularFile(here) ? here : path;
                NoteForSysop(FullPath(there) +
                             " cannot be read; give the user the door runs as read access to it");
            } else {
                const std::string where =
                    FullPath(here) == FullPath(path)
                        ? FullPath(path) + " does not exist"
                        : "neither " + FullPath(here) + " nor " + FullPath(path) + " exists";
                NoteForSysop("no configuration: " + where +
                             "; make one with zavvote-config (zavvote-config --new-door DIR "
                             "makes a whole door directory)");
            }
            ConfigurationFailure("\aERROR!  Unable to locate " + path +
                                     "!\r\nPlease run zavvote-config to create a new one.\r\n",
                                 2000);
        }
    }

    const std::string rewrite = "; write it again with zavvote-config SOURCE.TXT " +
                                FullPath(path) +
                                " (zavvote-config --dump prints a good one as text)";
    std::uint8_t version = 0;
    if (const int readError = file.Read(&version, 1); readError != 0 || version != kConfigVersion) {
        std::string what;
        if (file.Size() == 0)
            what = " is empty";
        else if (readError != 0)
            what = " cannot be read (error " + std::to_string(readError) + ")";
        else
            what = " is not a version " + std::to_string(kConfigVersion) +
                   " configuration (version byte " + std::to_string(version) + ")";
        NoteForSysop(FullPath(path) + what + rewrite);
        ConfigurationFailure("\aERROR!  An invalid version of VADEVOZ.CFG is being used!\r\n\r\n"
                             "Please run zavvote-config and the configuration file will be "
                             "updated.\r\n",
                             2300);
    }

    ConfigBytes bytes{};
    int err = file.Seek(0);
    if (err == 0) err = file.Read(bytes.data(), bytes.size());
    if (err != 0) {
        NoteForSysop(FullPath(path) + " is " +
                     std::to_string(std::max<std::int64_t>(file.Size(), 0)) +
                     " bytes, a configuration has " + std::to_string(kConfigRecordSize) + rewrite);
        ConfigRunError(err);
    }
    file.Close();

    ApplyConfigRecord(DecodeConfigRecord(bytes));
    if (Cfg.CommandLineBaud != 0) Cfg.LockedBaud = Cfg.CommandLineBaud;

    Cfg.PortTable = {PortEntry{0x3F8, 4}, PortEntry{0x2F8, 3}, PortEntry{0x3E8, 4},
                     PortEntry{0x2E8, 3}};
    Caller.LocalMode = Cfg.LocalSwitch;
}

} // namespace zv
