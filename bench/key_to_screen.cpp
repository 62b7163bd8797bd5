// Benchmark: from a key to the door's answer on the screen, measured at the terminal's side of
// the pty with nothing between the door and the clock but the kernel.
//
//   bench_key_to_screen [presses] [door binary]      (default 1000 presses each)
//
// Starts the real door (the build's door/zavvote, or $ZAVVOTE_BUILD_DIR/door/zavvote) twice in
// a temporary door directory: as a local session (the console pty is its terminal) and with a
// caller on the standard-input link (a second pty; the console pty named by ZAVVOTE_CONSOLE).
// Once the main menu has been drawn and the door has been quiet for half a second, it presses
// a cursor key on the side that types (Ctrl-X and the terminal's Down sequence alternated, so
// the menu bar walks round its seven items) and times, from writing the key, the first byte of
// the answer and the whole answer. The answer each press must give is learnt in two untimed
// laps first (the text the door writes for each of the fourteen steps of the walk, without
// its colour and cursor codes, which depend on what the terminal was left with; the shortest
// of two, so the status line's clock is not learnt with it). Between presses the door
// is left alone for a moment, as between a person's keys. The door's CPU a press is read from
// /proc. Use a build without sanitizers; targets printed beside the figures (median at most
// 0.5 ms, 95th percentile at most 1 ms). Exits 1 when an answer did not come. Then `cat` on a
// raw pty, timed the same way, as the reference.
#include "config/config_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSteps = 14; // seven menu items, two keys alternated
constexpr int kQuietMs = 100;
constexpr int kGapMs = 20;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Pty {
    int Master = -1, Slave = -1;
    std::string Path;
};

Pty OpenPty() {
    Pty p;
    p.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.Master < 0 || grantpt(p.Master) != 0 || unlockpt(p.Master) != 0) {
        std::perror("pty");
        std::exit(2);
    }
    p.Path = ptsname(p.Master);
    p.Slave = open(p.Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(p.Slave, TIOCSWINSZ, &ws);
    fcntl(p.Master, F_SETFL, fcntl(p.Master, F_GETFL) | O_NONBLOCK);
    return p;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, std::string_view data) {
    std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// The door directory: the shipped files, the configuration with the caller on the standard
// input link and no alias question (a new caller goes straight to the main menu), a drop file
// for the caller's run.
fs::path MakeDoorDir(const fs::path& binary, bool caller) {
    char tmpl[] = "/tmp/zv-bench-keys-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    const fs::path dir = tmpl;
    fs::create_symlink(binary, dir / "zavvote");
    fs::copy_file(binary.parent_path() / "ENGLISH.VDL", dir / "ENGLISH.VDL");
    const std::string shipped = ReadFile(binary.parent_path() / "VADEVOZ.CFG");
    if (shipped.size() < zv::kConfigRecordSize) {
        std::fprintf(stderr, "no shipped VADEVOZ.CFG beside %s\n", binary.c_str());
        std::exit(2);
    }
    zv::ConfigRecord cfg =
        zv::DecodeConfigRecord(std::span<const std::uint8_t, zv::kConfigRecordSize>(
            reinterpret_cast<const std::uint8_t*>(shipped.data()), zv::kConfigRecordSize));
    cfg.UseFossil = 1;
    cfg.FossilKeepOpen = 0;
    cfg.AliasesEnabled = 0;
    const zv::ConfigBytes bytes = zv::EncodeConfigRecord(cfg);
    WriteFile(dir / "VADEVOZ.CFG",
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (caller) {
        const char* lines[] = {"COM1:", "38400", "", "", "",   "", "", "", "",    "BENCH CALLER",
                               "",      "",      "", "", "50", "", "", "", "999", "GR"};
        std::string sys;
        for (const char* l : lines)
            sys += std::string(l) + "\r\n";
        WriteFile(dir / "DOOR.SYS", sys);
    }
    return dir;
}

struct Door {
    pid_t Pid = -1;
    Pty Console, Caller;
    bool Remote = false;
    std::string Typed; // what the typing side has received since it was last cleared

    const Pty& Typing() const { return Remote ? Caller : Console; }

    // Reads what both sides hold (the side that does not type is read and dropped, so the door
    // never waits for it); answers a cursor position request as a terminal would. True when
    // the typing side got bytes.
    bool Drain(int timeoutMs) {
        pollfd p[2] = {{Console.Master, POLLIN, 0}, {Caller.Master, POLLIN, 0}};
        const nfds_t n = Remote ? 2 : 1;
        if (poll(p, n, timeoutMs) <= 0) return false;
        bool got = false;
        for (nfds_t i = 0; i < n; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool typing = (i == 1) == Remote;
            char buf[65536];
            for (;;) {
                const ssize_t r = read(p[i].fd, buf, sizeof buf);
                if (r <= 0) break;
                const std::string_view data(buf, std::size_t(r));
                if (data.find("\x1b[6n") != std::string_view::npos)
                    (void)!write(p[i].fd, "\x1b[1;1R", 6);
                if (typing) {
                    Typed.append(data);
                    got = true;
                }
            }
        }
        return got;
    }

    // Reads until the door has been quiet for quietMs.
    void Quiet(int quietMs) {
        while (Drain(quietMs)) {
        }
    }

    void Type(std::string_view key) const {
        if (write(Typing().Master, key.data(), key.size()) != ssize_t(key.size())) {
            std::perror("write key");
            std::exit(2);
        }
    }
};

Door Start(const fs::path& dir, bool remote) {
    Door d;
    d.Remote = remote;
    d.Console = OpenPty();
    if (remote) d.Caller = OpenPty();
    const std::string link = (dir / "zavvote").string();
    d.Pid = fork();
    if (d.Pid == 0) {
        setsid();
        const int stdio = remote ? d.Caller.Slave : d.Console.Slave;
        // A local session's console is its controlling terminal.
        if (!remote) ioctl(stdio, TIOCSCTTY, 0);
        dup2(stdio, 0);
        dup2(stdio, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm", 0);
        if (remote)
            setenv("ZAVVOTE_CONSOLE", d.Console.Path.c_str(), 1);
        else
            unsetenv("ZAVVOTE_CONSOLE");
        if (remote)
            execl(link.c_str(), link.c_str(), static_cast<char*>(nullptr));
        else
            execl(link.c_str(), link.c_str(), "/L", static_cast<char*>(nullptr));
        _exit(127);
    }
    return d;
}

// The text of a stream without its CSI sequences: the presenter moves and colours between
// the cells of one row.
std::string WithoutCsi(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            i += 2;
            while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E))
                ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

double CpuSeconds(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream s(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && s >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::size_t(std::max(0.0, double(v.size()) * q - 1));
    return v[std::min(i, v.size() - 1)];
}

// One run: false when the door did not reach its menu or an answer did not come.
bool Measure(const fs::path& binary, bool remote, int presses) {
    const fs::path dir = MakeDoorDir(binary, remote);
    Door d = Start(dir, remote);
    const char* where = remote ? "caller on the link" : "local session";
    // The main menu's bottom border, as each side receives it.
    const std::string border = remote ? "\xDF\xFE\xDC\xFE\xDF\xFE\xDC\xFE" : "▀■▄■▀■▄■";
    bool ok = true;
    const auto start = Clock::now();
    const auto menuShown = [&] { return WithoutCsi(d.Typed).find(border) != std::string::npos; };
    while (!menuShown() && MsSince(start) < 10000)
        d.Drain(100);
    if (!menuShown()) {
        std::printf("%s: the main menu did not appear\n", where);
        ok = false;
    }
    d.Quiet(500);

    const std::string keys[2] = {"\x1b[B", "\x18"};
    // The answers to learn: two laps, the shorter of each step's two.
    std::string answer[kSteps];
    for (int lap = 0; ok && lap < 2; ++lap) {
        for (int i = 0; i < kSteps; ++i) {
            d.Typed.clear();
            d.Type(keys[i % 2]);
            if (d.Drain(2000)) d.Quiet(kQuietMs);
            if (d.Typed.empty()) {
                std::printf("%s: no answer to a key\n", where);
                ok = false;
                break;
            }
            // Its text: the colour codes depend on what the terminal was left with.
            const std::string text = WithoutCsi(d.Typed);
            if (lap == 0 || text.size() < answer[i].size()) answer[i] = text;
        }
    }

    std::vector<double> first, whole;
    int mixed = 0;
    const double cpu0 = ok ? CpuSeconds(d.Pid) : 0;
    for (int i = 0; ok && i < presses; ++i) {
        const std::string& want = answer[i % kSteps];
        d.Typed.clear();
        const auto t0 = Clock::now();
        d.Type(keys[i % 2]);
        double firstMs = -1;
        while (WithoutCsi(d.Typed).find(want) == std::string::npos) {
            if (MsSince(t0) > 2000) {
                std::printf("%s: press %d: the answer did not come\n", where, i);
                ok = false;
                break;
            }
            d.Drain(100);
            if (firstMs < 0 && !d.Typed.empty()) firstMs = MsSince(t0);
        }
        if (!ok) break;
        whole.push_back(MsSince(t0));
        first.push_back(firstMs);
        // Something else arrived with it (the status line's clock): still the time to the answer.
        if (WithoutCsi(d.Typed).size() != want.size()) ++mixed;
        d.Quiet(kGapMs);
    }
    const double cpu = ok ? CpuSeconds(d.Pid) - cpu0 : 0;

    kill(d.Pid, SIGTERM);
    const auto stop = Clock::now();
    int status = 0;
    while (waitpid(d.Pid, &status, WNOHANG) == 0) {
        d.Drain(50);
        if (MsSince(stop) > 5000) {
            kill(d.Pid, SIGKILL);
            waitpid(d.Pid, &status, 0);
            break;
        }
    }
    for (const Pty* p : {&d.Console, &d.Caller}) {
        if (p->Master >= 0) close(p->Master);
        if (p->Slave >= 0) close(p->Slave);
    }
    fs::remove_all(dir);
    if (!ok) return false;

    double load[1] = {0};
    getloadavg(load, 1);
    std::size_t bytes = 0;
    for (const std::string& a : answer)
        bytes += a.size();
    std::printf("%-18s %5zu presses  first byte median %.3f ms  whole answer (%zu B avg) median "
                "%.3f ms, p95 %.3f ms, p99 %.3f ms, max %.3f ms  door CPU %.0f us a press  "
                "(%d with the clock; load %.2f)  (target: median <= 0.5 ms, p95 <= 1 ms)\n",
                where, whole.size(), Percentile(first, 0.5), bytes / kSteps, Percentile(whole, 0.5),
                Percentile(whole, 0.95), Percentile(whole, 0.99), Percentile(whole, 1.0),
                cpu * 1e6 / double(whole.size()), mixed, load[0]);
    return true;
}

// The reference in the same run: `cat` on a raw pty, the smallest program that answers a key
// (its echo), timed the same way: from writing the key to its bytes back.
void MeasureEcho(int presses) {
    Pty p = OpenPty();
    termios t{};
    tcgetattr(p.Slave, &t);
    cfmakeraw(&t);
    tcsetattr(p.Slave, TCSANOW, &t);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(p.Slave, 0);
        dup2(p.Slave, 1);
        execlp("cat", "cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p.Slave);
    const std::string keys[2] = {"\x1b[B", "\x18"};
    std::vector<double> first, whole;
    char buf[256];
    for (int i = 0; i < presses; ++i) {
        const std::string& key = keys[i % 2];
        const auto t0 = Clock::now();
        if (write(p.Master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
        std::size_t got = 0;
        double firstMs = -1;
        while (got < key.size() && MsSince(t0) < 2000) {
            pollfd w{p.Master, POLLIN, 0};
            poll(&w, 1, 100);
            const ssize_t n = read(p.Master, buf, sizeof buf);
            if (n <= 0) continue;
            if (firstMs < 0) firstMs = MsSince(t0);
            got += static_cast<std::size_t>(n);
        }
        if (got < key.size()) break;
        whole.push_back(MsSince(t0));
        first.push_back(firstMs);
        poll(nullptr, 0, kGapMs);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(p.Master);
    if (whole.empty()) {
        std::printf("cat (reference): no echo\n");
        return;
    }
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("%-18s %5zu presses  first byte median %.3f ms  whole echo median %.3f ms, p95 "
                "%.3f ms, p99 %.3f ms, max %.3f ms  (load %.2f)\n",
                "cat (reference)", whole.size(), Percentile(first, 0.5), Percentile(whole, 0.5),
                Percentile(whole, 0.95), Percentile(whole, 0.99), Percentile(whole, 1.0), load[0]);
}

fs::path DoorBinary(const char* given) {
    if (given) return fs::absolute(given);
    if (const char* b = std::getenv("ZAVVOTE_BUILD_DIR"); b && *b)
        return fs::absolute(fs::path(b) / "door" / "zavvote");
    // Beside the bench build's bench/ directory.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "door" / "zavvote";
}

} // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const fs::path binary = DoorBinary(argc > 2 ? argv[2] : nullptr);
    if (!fs::exists(binary)) {
        std::fprintf(stderr, "no door binary at %s: build the doordir target\n", binary.c_str());
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("door: %s\n", binary.c_str());
    int status = 0;
    for (bool remote : {false, true})
        if (!Measure(binary, remote, presses)) status = 1;
    MeasureEcho(presses);
    return status;
}
