#include "door/text_file.h"

#include "comm/port_switch.h"
#include "config/drop_files.h"
#include "config/file_names.h"
#include "door/input.h"
#include "door/output.h"
#include "door/run_error.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

#include <array>
#include <string>

namespace zv {

namespace {

struct Variant {
    std::string_view Extension;
    bool Paging;
};

// Indexed by GraphicsMode: the best file the caller's terminal can show.
constexpr std::array<Variant, 6> kVariants = {{
    {"", true},               // unused
    {"", true},               // 1: the bare name, plain text
    {kAsciiScreenExt, false}, // 2
    {kAnsiScreenExt, false},  // 3
    {kMusicScreenExt, true},  // 4
    {kAnsiScreenExt, false},  // 5
}};

// LocalAnsi is on while a file is shown and back as it was on every return.
struct LocalAnsiOn {
    bool Saved = Out.LocalAnsi;
    LocalAnsiOn() { Out.LocalAnsi = true; }
    ~LocalAnsiOn() { Out.LocalAnsi = Saved; }
};

// Whether the file name (not the directories before it) carries an extension.
bool HasExtension(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.find('.') != std::string_view::npos;
}

// The file goes to the port and the console in runs of this many bytes; the clock is read
// once a run, to look at new input at most once a millisecond.
constexpr std::size_t kRunBytes = 64;
constexpr std::int64_t kLookEveryMs = 1;

bool Exists(const std::string& path) {
    return platform::IsRegularFile(platform::ResolvePath(path));
}

// A byte at a time from the file, read in blocks.
class ByteReader {
  public:
    explicit ByteReader(platform::File& f) : file_(f) {}
    // False at the end of the file.
    bool Next(std::uint8_t& b) {
        if (pos_ == len_) {
            std::size_t got = 0;
            CheckIo(file_.ReadSome(buf_.data(), buf_.size(), &got));
            if (got == 0) return false;
            pos_ = 0;
            len_ = got;
        }
        b = static_cast<std::uint8_t>(buf_[pos_++]);
        return true;
    }

  private:
    platform::File& file_;
    std::array<char, 4096> buf_{};
    std::size_t pos_ = 0, len_ = 0;
};

} // namespace

void ShowTextFile(std::string_view path) {
    LocalAnsiOn ansi;

    std::string chosen;
    bool paging = true;
    if (HasExtension(path)) {
        if (Exists(std::string(path))) chosen = path;
    } else {
        int k = Caller.GraphicsMode;
        if (k > 5) k = 5;
        for (; k >= 1; --k) {
            std::string candidate =
                std::string(path) + std::string(kVariants[static_cast<std::size_t>(k)].Extension);
            if (Exists(candidate)) {
                chosen = candidate;
                paging = kVariants[static_cast<std::size_t>(k)].Paging;
                break;
            }
        }
    }

    platform::File file;
    if (chosen.empty() || file.Open(platform::ResolvePath(chosen), platform::OpenMode::Read) != 0) {
        PutLine("File " + std::string(path) + " missing - please inform sysop");
        return;
    }

    ByteReader reader(file);
    int lineCounter = 1;
    bool stop = false;
    std::uint8_t lastKey = ' ';
    std::uint8_t previous = 0;
    // Bytes taken from the file, not yet shown: they go out before anything else happens.
    std::string run;
    run.reserve(kRunBytes);
    auto flush = [&run] {
        PutBytes(run);
        run.clear();
    };
    std::int64_t nextLookMs = 0;
    while (!stop) {
        if (previous == 10) ++lineCounter;
        if (lineCounter == 24 && paging) {
            flush();
            lineCounter = 1;
            PutString(
                "\x1b[1;36mMore? \x1b[30m[\x1b[37mY\x1b[30m/\x1b[37mn\x1b[30m/\x1b[37m=\x1b[30m] "
                "\x1b[0;36m");
            std::uint8_t answer;
            do {
                answer = UpperAscii(GetKey());
            } while (answer != KeyEnter && answer != '=' && answer != 'N' && answer != 'S' &&
                     answer != 'Y');
            std::string erase;
            for (int i = 0; i < 15; ++i)
                erase += "\b \b";
            PutString(erase);
            if (answer == 'N' || answer == 'S') stop = true;
            if (answer == '=') paging = false;
        }
        std::uint8_t b;
        if (!reader.Next(b) || b == 26) break;
        if (run.size() >= kRunBytes) flush();
        // A key the caller's link has already delivered is taken at this very byte; the link
        // and the console themselves (system calls, the idle clock) are looked at between
        // runs, at most once a millisecond.
        bool keyWaiting = false;
        const std::int64_t now = run.empty() ? platform::MonotonicMs() : -1;
        if (now >= nextLookMs) {
            nextLookMs = now + kLookEveryMs;
            keyWaiting = KeyWaiting();
        } else {
            keyWaiting = CallerInputHeld();
        }
        if (keyWaiting) {
            flush();
            lastKey = GetKey();
        }
        if (lastKey == KeyLeft) { // Ctrl-S pauses until the next key
            flush();
            lastKey = GetKey();
        }
        if (lastKey == 11 || lastKey == KeyRedraw) {
            flush();
            file.Close();
            CommPurgeOutput();
            PutLine("");
            return;
        }
        if (!stop) run.push_back(static_cast<char>(b));
        previous = b;
    }
    flush();
    file.Close();
    SetForeground(7);
}

} // namespace zv
