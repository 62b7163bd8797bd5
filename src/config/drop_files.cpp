#include "config/drop_files.h"

#include "config/door32.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <functional>

namespace zv {

CallerInfo Caller;

void ResetCallerInfo() {
    Caller = CallerInfo{};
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
    Caller.UserName = ProperCase(in.Next()).substr(0, kMaxUserName);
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
    std::string first = in.Next();
    std::string last = in.Next();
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

} // namespace

const std::string& DropFileRead() {
    return gDropFilePath;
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
        platform::File file;
        LocalLine("Opening DOOR.SYS...");
        if (OpenDropFile(file, "DOOR.SYS")) {
            LineReader in = FileLines(file);
            ReadDoorSysLines(in);
        } else {
            LocalLine("DOOR.SYS not found.");
            // The full node number, so node 10 reads DORINFO10.DEF.
            std::string name = "DORINFO" + std::to_string(Caller.NodeNumber) + ".DEF";
            if (OpenDropFile(file, name)) {
                LineReader in = FileLines(file);
                ReadDorInfoLines(in);
            } else {
                // Today's BBS software writes door32.sys (lower case on Linux).
                if (!OpenDropFile(file, "DOOR32.SYS")) {
                    NoteForSysop("no drop file: none of DOOR.SYS, " + name +
                                 " or DOOR32.SYS is in " + FullPath(Cfg.DropFilePath) +
                                 "; have the BBS write one there (/P names its directory), or "
                                 "start a local session with /L");
                    ShowErrorBox("No drop file found!");
                }
                LineReader in = FileLines(file);
                ReadDoor32Lines(in);
                file.Close();
                NoteDoor32Handle();
            }
        }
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
