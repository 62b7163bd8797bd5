// Benchmark: a 1 MB stream to the caller through the port switch, over the standard-input
// link and over the serial-device driver, each on a pty whose far end is read by a caller
// thread. Two callers: one that reads as fast as it can (throughput) and one that reads about
// 256 KB/s (a slow line: the door must wait, not spin). The fast caller gets the stream twice:
// byte by byte (CommSend) and in 80-byte lines (CommSendString, the way the door's screens go
// out). For each run it prints the rate, the wall time and the CPU the sending thread used as a
// share of the wall time.
//
//   bench_comm_throughput [megabytes]      (default 1)
//
// Use a build without sanitizers for figures. Targets: at least 100 MB/s to the fast caller
// over the link and 50 MB/s over the serial device (printed beside the figures: they depend on
// the machine and its load); against the slow caller at most 1 % of a core, which the exit
// code holds to (1 when a slow-line run used more: the sender spun instead of waiting).
#include "comm/fossil.h"
#include "comm/port_switch.h"
#include "comm/uart.h"
#include "platform/state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

using namespace zv;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Result {
    double Wall, Cpu;
    std::size_t Received;
    bool InOrder;
};

// bytesPerMs 0: read as fast as possible.
// lines: sent with CommSendString 80 bytes at a time, else CommSend byte by byte.
Result Run(bool link, std::size_t total, std::size_t bytesPerMs, bool lines) {
    platform::ResetAllRegisteredState();
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const std::string slavePath = ptsname(master);
    int slave = -1;

    UartInit();
    CommInit();
    if (link) {
        slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        FossilAttach(slave, slave);
        CommSelectFossil();
    } else {
        setenv("ZAVVOTE_COM1", slavePath.c_str(), 1);
        CommSelectInternal();
    }
    CommOpen(1);
    CommSetRate(115200);
    if (!Port.PortOpenOk) {
        std::fprintf(stderr, "could not open the %s\n", link ? "link" : "device");
        std::exit(2);
    }

    std::atomic<std::size_t> received{0};
    std::atomic<bool> inOrder{true};
    std::thread caller([&] {
        char buf[4096];
        std::size_t n = 0;
        const auto start = std::chrono::steady_clock::now();
        while (n < total) {
            std::size_t want = sizeof buf;
            if (bytesPerMs) {
                // Stay on the line's schedule.
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
                const std::size_t allowed = std::size_t(ms + 1) * bytesPerMs;
                if (allowed <= n) {
                    poll(nullptr, 0, 1);
                    continue;
                }
                want = std::min(want, allowed - n);
            }
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            ssize_t got = read(master, buf, want);
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i)
                if (static_cast<unsigned char>(buf[i]) != ((n + std::size_t(i)) & 0xFF))
                    inOrder = false;
            n += std::size_t(got);
        }
        received = n;
    });

    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (lines) {
        char line[80];
        for (std::size_t i = 0; i < total;) {
            const std::size_t n = std::min(sizeof line, total - i);
            for (std::size_t k = 0; k < n; ++k)
                line[k] = static_cast<char>((i + k) & 0xFF);
            CommSendString(std::string_view(line, n));
            i += n;
        }
    } else {
        for (std::size_t i = 0; i < total; ++i)
            CommSend(static_cast<std::uint8_t>(i & 0xFF));
    }
    CommFlush();
    caller.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ThreadCpuSeconds() - cpu0;

    CommClose(1);
    platform::ResetAllRegisteredState();
    if (slave >= 0) close(slave);
    close(master);
    unsetenv("ZAVVOTE_COM1");
    return {wall, cpu, received.load(), inOrder.load()};
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const std::size_t total = (mb ? mb : 1) << 20;
    int status = 0;
    std::printf("%-8s %-6s %-6s %10s %9s %9s %6s %s\n", "line", "caller", "sent", "MB/s", "wall ms",
                "cpu ms", "cpu%", "bytes");
    struct Case {
        std::size_t Rate;
        bool Lines;
    };
    for (bool link : {true, false}) {
        for (const Case c : {Case{0, false}, Case{0, true}, Case{256, false}}) {
            const std::size_t rate = c.Rate;
            const Result r = Run(link, total, rate, c.Lines);
            const double share = r.Wall > 0 ? r.Cpu / r.Wall : 0;
            const char* target = rate   ? "(target: cpu <= 1%)"
                                 : link ? "(target: >= 100 MB/s)"
                                        : "(target: >= 50 MB/s)";
            std::printf("%-8s %-6s %-6s %10.2f %9.1f %9.1f %5.1f%% %zu %s%s\n",
                        link ? "link" : "serial", rate ? "slow" : "fast",
                        c.Lines ? "lines" : "bytes", double(r.Received) / r.Wall / 1048576.0,
                        r.Wall * 1000, r.Cpu * 1000, share * 100, r.Received, target,
                        r.Received == total && r.InOrder ? "" : "  LOST OR REORDERED");
            if (r.Received != total || !r.InOrder) status = 1;
            if (rate && share > 0.01) status = 1;
        }
    }
    return status;
}
