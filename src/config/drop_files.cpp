#include "config/drop_files.h"

#include "config/door32.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

CallerInfo Caller;

// Drop files found beside the one read: older, or written with it and later in the order.
static std::vector<std::string> gIgnoredDropFiles;

void ResetCallerInfo() {
    Caller = CallerInfo{};
    gIgnoredDropFiles.clear();
}

static const bool kRegistered = platform::RegisterStateReset(&ResetCallerInfo);

namespace {

constexpr std::size_t kMaxLine = 255;

// Lines of a drop file, read from the top. A line ends at CR LF, LF or a lone CR; one longer
// than 255 characters is cut; Ctrl-Z ends the file as in DOS text files; past the end every
// line reads as empty.
class LineReader {
  public:
    // fill(buffer, capacity) returns the bytes read, 0 at the end.
    explicit LineReader(std::function<std::size_t(char*, std::size_t)> fill)
        : fill_(std::move(fill)) {}

    std::string Next() {
        std::string line;
        while (true) {
            int c = Get();
            if (c < 0 || c == 0x1A) {
                ended_ = true;
                return line;
            }
            if (c == '\n') return line;
            if (c == '\r') {
                if (Peek() == '\n') Get();
                return line;
            }
            if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
        }
    }

    void Skip(int lines) {
        for (int i = 0; i < lines; ++i)
            Next();
    }

  private:
    int Peek() {
        if (ended_) return -1;
        if (pos_ == len_) {
            len_ = fill_(buf_.data(), buf_.size());
            pos_ = 0;
            if (len_ == 0) return -1;
        }
        return static_cast<unsigned char>(buf_[pos_]);
    }
    int Get() {
        int c = Peek();
        if (c >= 0) ++pos_;
        return c;
    }

    std::function<std::size_t(char*, std::size_t)> fill_;
    std::array<char, 4096> buf_{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

LineReader MemoryLines(std::string_view text) {
    return LineReader([text](char* out, std::size_t cap) mutable {
        std::size_t n = std::min(cap, text.size());
        std::copy_n(text.data(), n, out);
        text.remove_prefix(n);
        return n;
    });
}

// The drop file being read, for the sysop's line when it cannot be.
std::string gDropFilePath;

LineReader FileLines(platform::File& file) {
    return LineReader([&file](char* out, std::size_t cap) {
        std::size_t got = 0;
        if (int err = file.ReadSome(out, cap, &got); err != 0) {
            NoteForSysop("the drop file " + FullPath(gDropFilePath) + " cannot be read (error " +
                         std::to_string(err) + "); check the disk and the BBS's door set-up");
            ConfigRunError(err);
        }
        return got;
    });
}

// DORINFOn.DEF numbers: one leading blank and all trailing blanks go first.
std::int32_t DorInfoNumber(std::string_view s) {
    if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return ReadNumber(TrimTrailingSpaces(s));
}

void ReadDoorSysLines(LineReader& in) {
    // "COMn:" — the colon is dropped only when it is there, so "COM1" (as several BBS
    // packages write it) still names port 1 instead of making the session local.
    const std::string portLine = in.Next();
    std::string_view port = portLine;
    port.remove_prefix(std::min<std::size_t>(3, port.size()));
    if (!port.empty() && port.back() == ':') port.remove_suffix(1);
    Caller.ComPort = static_cast<std::uint8_t>(ReadNumber(port));
    Caller.LocalMode = Caller.ComPort == 0;

    Caller.BaudRate = ReadNumber(in.Next());
    in.Skip(7);
    Caller.UserName = ProperCase(Utf8OrCp437(in.Next())).substr(0, kMaxUserName);
    in.Skip(4);
    std::int32_t security = ReadNumber(in.Next());
    if (Caller.SecurityLevel == 0) Caller.SecurityLevel = static_cast<std::uint16_t>(security);
    in.Skip(3);
    Caller.TimeLeft = MinutesFromDropFile(ReadNumber(in.Next()));
    std::string graphics = in.Next();
    Caller.GraphicsMode = graphics == "GR"    ? kGraphicsAnsi
                          : graphics == "RIP" ? kGraphicsRip
                                              : kGraphicsPlain;
}

void ReadDoor32Lines(LineReader& in) {
    std::array<std::string, kDoor32Lines> lines;
    for (std::string& line : lines)
        line = in.Next();
    zv::ReadDoor32Lines(lines);
}

void ReadDorInfoLines(LineReader& in) {
    in.Skip(3);
    std::string port = in.Next();
    Caller.ComPort = static_cast<std::uint8_t>(
        port.size() >= 4 ? ReadNumber(std::string_view(port).substr(3, 1)) : 0);
    if (Caller.ComPort == 0) Caller.LocalMode = true;

    // "2400 BAUD,N,8,1": the text before the blank that precedes BAUD. A line with no BAUD
    // at all is read whole, so a plain "57600" still gives the rate instead of a local session.
    std::string rate = UpperAscii(in.Next());
    std::size_t baud = rate.find("BAUD");
    std::string_view text = rate;
    if (baud != std::string::npos) text = baud >= 2 ? text.substr(0, baud - 1) : std::string_view();
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    Caller.BaudRate = ReadNumber(text);
    if (text == "LOCA" || text == "LOCAL" || Caller.BaudRate == 0) Caller.LocalMode = true;

    in.Skip(1);
    std::string first = Utf8OrCp437(in.Next());
    std::string last = Utf8OrCp437(in.Next());
    std::string name = (first + " " + last).substr(0, kMaxLine);
    Caller.UserName = std::string(TrimTrailingSpaces(ProperCase(name))).substr(0, kMaxUserName);
    in.Skip(1);
    Caller.GraphicsMode = static_cast<std::uint8_t>(DorInfoNumber(in.Next()) + kGraphicsAscii);
    std::int32_t security = DorInfoNumber(in.Next());
    if (Caller.SecurityLevel == 0) Caller.SecurityLevel = static_cast<std::uint16_t>(security);
    Caller.TimeLeft = MinutesFromDropFile(DorInfoNumber(in.Next()));
}

// Drop files are read, never written: a plain file only (a directory cannot be opened).
bool OpenDropFile(platform::File& file, std::string_view name) {
    std::string path = platform::ResolvePath(Cfg.DropFilePath, name);
    if (!platform::IsRegularFile(path) || file.Open(path, platform::OpenMode::Read) != 0)
        return false;
    gDropFilePath = std::move(path);
    return true;
}

void LocalLine(std::string_view text) {
    Screen().Write(text);
    Screen().Write("\r\n");
}

enum class DropKind { DoorSys, DorInfo, Door32 };

struct DropCandidate {
    std::string Name;     // as it stands in the directory
    std::string KindName; // as the door spells the kind
    DropKind Kind;
    std::int64_t WrittenNs;
};

// Drop files written this close to the newest one were written together, for this caller (a
// BBS that writes every kind it knows for each door). A stale file is older by far: another
// caller has had to connect and log on since it was written.
constexpr std::int64_t kWrittenTogetherNs = 2'000'000'000;

// Every drop file of a kind the door reads (any case of its name) in the drop directory, in the
// classic order: DOOR.SYS, DORINFOn.DEF, DOOR32.SYS; within a kind the door's own spelling
// first, then by name.
std::vector<DropCandidate> FindDropFiles(const std::string& dorInfoName) {
    const std::pair<std::string, DropKind> kinds[] = {{"DOOR.SYS", DropKind::DoorSys},
                                                      {dorInfoName, DropKind::DorInfo},
                                                      {"DOOR32.SYS", DropKind::Door32}};
    std::vector<DropCandidate> found;
    for (const auto& [kindName, kind] : kinds) {
        std::vector<std::string> names = platform::FindFiles(Cfg.DropFilePath, kindName);
        std::stable_partition(names.begin(), names.end(),
                              [&](const std::string& n) { return n == kindName; });
        for (std::string& name : names) {
            std::optional<std::int64_t> written =
                platform::ModifiedNs(platform::ResolvePath(Cfg.DropFilePath, name));
            if (written) found.push_back({std::move(name), kindName, kind, *written});
        }
    }
    return found;
}

// The drop file the BBS wrote for this caller: the one written last. A BBS that keeps one drop
// directory for all its doors leaves the file of a door that ended badly behind, and that one
// names the caller before. Among files written together the classic order decides.
std::size_t NewestDropFile(const std::vector<DropCandidate>& found) {
    std::int64_t newest = found.front().WrittenNs;
    for (const DropCandidate& c : found)
        newest = std::max(newest, c.WrittenNs);
    std::size_t i = 0;
    while (found[i].WrittenNs < newest - kWrittenTogetherNs)
        ++i;
    return i;
}

void ReadNewestDropFile() {
    // The full node number, so node 10 reads DORINFO10.DEF.
    const std::string dorInfoName = "DORINFO" + std::to_string(Caller.NodeNumber) + ".DEF";
    const std::vector<DropCandidate> found = FindDropFiles(dorInfoName);
    if (found.empty()) {
        LocalLine("Opening DOOR.SYS...");
        LocalLine("DOOR.SYS not found.");
        NoteForSysop("no drop file: none of DOOR.SYS, " + dorInfoName + " or DOOR32.SYS is in " +
                     FullPath(Cfg.DropFilePath) +
                     "; have the BBS write one there (/P names its directory), or start a local "
                     "session with /L");
        ShowErrorBox("No drop file found!");
    }
    const std::size_t chosen = NewestDropFile(found);
    const DropCandidate& newest = found[chosen];
    for (std::size_t i = 0; i < found.size(); ++i)
        if (i != chosen) gIgnoredDropFiles.push_back(found[i].Name);

    // The classic lines on the local screen, for the kinds looked at before the one read.
    for (const char* kindName : {"DOOR.SYS", dorInfoName.c_str()}) {
        if (kindName == newest.KindName) break;
        LocalLine("Opening " + std::string(kindName) + "...");
        const bool present = std::any_of(found.begin(), found.end(), [&](const DropCandidate& c) {
            return c.KindName == kindName;
        });
        LocalLine(std::string(kindName) + (present ? " is older: not read." : " not found."));
    }
    LocalLine("Opening " + newest.KindName + "...");

    // Only the newest is read: an older one could name another caller. One that cannot be
    // opened ends the session rather than letting an older file stand in for it.
    platform::File file;
    if (!OpenDropFile(file, newest.Name)) {
        NoteForSysop("the newest drop file " +
                     FullPath(platform::ResolvePath(Cfg.DropFilePath, newest.Name)) +
                     " cannot be opened; older drop files are never read in its place: give the "
                     "door read access to it");
        ShowErrorBox("No drop file found!");
    }
    LineReader in = FileLines(file);
    switch (newest.Kind) {
    case DropKind::DoorSys:
        ReadDoorSysLines(in);
        break;
    case DropKind::DorInfo:
        ReadDorInfoLines(in);
        break;
    case DropKind::Door32:
        ReadDoor32Lines(in);
        file.Close();
        NoteDoor32Handle();
        break;
    }
}

} // namespace

const std::string& DropFileRead() {
    return gDropFilePath;
}

const std::vector<std::string>& DropFilesIgnored() {
    return gIgnoredDropFiles;
}

std::string IgnoredDropFilesNote() {
    if (gIgnoredDropFiles.empty()) return {};
    std::string names;
    for (const std::string& name : gIgnoredDropFiles)
        names += (names.empty() ? "" : ", ") + name;
    const std::size_t slash = gDropFilePath.rfind('/');
    const std::string read =
        slash == std::string::npos ? gDropFilePath : gDropFilePath.substr(slash + 1);
    return "Drop file " + read + " read; other drop files ignored: " + names + ".";
}

void ReadDoorSys(std::string_view text) {
    LineReader in = MemoryLines(text);
    ReadDoorSysLines(in);
}

void ReadDorInfo(std::string_view text) {
    LineReader in = MemoryLines(text);
    ReadDorInfoLines(in);
}

void ReadDoor32Sys(std::string_view text) {
    LineReader in = MemoryLines(text);
    ReadDoor32Lines(in);
}

void ReadDropFile() {
    gIgnoredDropFiles.clear();
    Caller.BaudRate = 0;
    if (Caller.LocalMode) {
        if (!Cfg.Arguments.empty()) {
            std::int32_t node = ReadNumber(Cfg.Arguments.front());
            if (node > 0) Caller.NodeNumber = static_cast<std::uint8_t>(node);
        }
        Caller.UserName = Cfg.SysopName.substr(0, kMaxUserName);
        Caller.GraphicsMode = kGraphicsAnsi;
        Caller.TimeLeft = 120;
    } else {
        ReadNewestDropFile();
    }
    if (Caller.NodeNumber == 0) Caller.NodeNumber = 1;
    if (Caller.TimeLeft > static_cast<std::int32_t>(Cfg.MaxTimeLeft))
        Caller.TimeLeft = static_cast<std::int16_t>(Cfg.MaxTimeLeft);
}

std::int16_t MinutesFromDropFile(std::int32_t minutes) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, INT16_MIN, INT16_MAX));
}

std::string ProperCase(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        bool upper = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-';
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void ShowErrorBox(std::string_view message) {
    LocalScreen& s = Screen();
    // A message too wide for the screen (only the door's own texts come here) is cut to fit.
    message = message.substr(0, std::min<std::size_t>(message.size(), 68));
    const int length = static_cast<int>(message.size());
    const int left = (70 - length) / 2;
    const int right = (length + 92) / 2;

    auto at = [&](int col, int row, std::string_view text) {
        s.GotoXY(std::clamp(col, 1, LocalScreen::Cols), row);
        s.Write(text);
    };
    auto ruleTo = [&](int col) {
        while (s.CursorX() < col && s.CursorX() < LocalScreen::Cols)
            s.Write("─"_cp);
    };

    s.ClearWindow();
    s.SetForeground(4);
    at(left, 2, "┌─┤ "_cp);
    s.SetForeground(15);
    s.Write("Error ");
    s.SetForeground(4);
    s.Write("├"_cp);
    ruleTo(right);
    s.Write("┐"_cp);
    for (int row = 3; row <= 5; ++row) {
        at(left, row, "│"_cp);
        at(right, row, "│"_cp);
    }
    s.SetForeground(14);
    at((82 - length) / 2, 4, message);
    s.SetForeground(4);
    at(left, 6, "└"_cp);
    ruleTo(right);
    s.Write("┘"_cp);
    s.Write("\r\n");

    for (int ms : {120, 120, 200}) {
        s.Bell();
        PresentToSysop(!Caller.LocalMode && Cfg.UseFossil);
        platform::SleepMs(ms);
    }
    platform::SleepMs(1500);
    platform::EndProgram(0);
}

} // namespace zv
