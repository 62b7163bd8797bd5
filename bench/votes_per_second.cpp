// Benchmark: votes a second in multi-node mode and the time of one vote (lock, re-read,
// journal, synced writes) at 1, 2, 4, 8 and 16 nodes casting votes as fast as they can, beside
// the cost of the vote's own syncs measured in the same run.
//
//   bench_votes_per_second [seconds] [node counts ...]   (default 3 s at 1 2 4 8 16)
//
// The database lives under TMPDIR (default /tmp).
// Each node is a process: new callers one after another, each voting once in every one of 24
// booths (the caller's record is created first, untimed). A vote is the door's own sequence:
// BeginChange, SaveBooth, SaveUser, CommitChange. Reported per node count: votes a second,
// median and 99th percentile of one vote; and, once, the sync floor: the same files' syncs
// in the order one vote makes them (traced through the durable-step hook), done without the
// rest. Targets printed beside the figures: at 16 nodes at least 450 votes a second and p99 at
// most 60 ms, at 4 nodes p99 at most 15 ms, the median at 1 node at most 1.5x its syncs. The
// machine may be shared (2 cores here): the tail grows with its load.
#include "bench_database.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/state.h"
#include "votedb/journal.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace zv;
using Clock = std::chrono::steady_clock;
// Each caller votes once in every booth; the caller file holds 255 callers, so a run ends
// early (with a note) after about 24,000 votes: on a fast disk keep the seconds short.
constexpr int kBooths = 96;

void MakeDatabase(const std::string& dir) {
    std::vector<BoothRecord> booths;
    for (int n = 1; n <= kBooths; ++n) {
        BoothRecord b;
        b.Title = "Booth " + std::to_string(n);
        b.Question1 = "Question " + std::to_string(n);
        b.Creator = "Sysop";
        b.Created = 2461000;
        booths.push_back(b);
    }
    bench::WriteDatabase(dir, booths);
}

void StartCaller(const std::string& dir, const std::string& name) {
    platform::ResetAllRegisteredState();
    Door.DataPath = dir;
    Cfg.MultiNode = true;
    Cfg.LoggingDisabled = true;
    Caller.UserName = name;
    FindUser();
    LoadBooths();
}

// One vote in booth p, timed (microseconds); -1 when the caller file is full.
long Vote(std::uint8_t p) {
    const auto start = Clock::now();
    RefreshFromDisk();
    LoadAnswers(p);
    const auto answer = static_cast<std::uint8_t>(1 + p % 4);
    ++Votes.CurrentAnswers.Tally[answer];
    const ChangeOutcome outcome = CastVote(p, Votes.CurrentAnswers, answer);
    if (outcome.Result == ChangeResult::CallerFileFull) return -1;
    if (!outcome.Done()) {
        std::fprintf(stderr, "a vote in booth %d was refused\n", p);
        std::exit(1);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// A node until the deadline; writes its vote times (us), one a line, to out.
void Node(const std::string& dir, int node, Clock::time_point until, const std::string& out) {
    std::vector<long> times;
    bool full = false;
    for (int r = 0; Clock::now() < until && !full; ++r) {
        StartCaller(dir, "Caller " + std::to_string(node) + "-" + std::to_string(r));
        for (int p = 1; p <= kBooths && Clock::now() < until && !full; ++p) {
            const long t = Vote(static_cast<std::uint8_t>(p));
            full = t < 0;
            if (!full) times.push_back(t);
        }
    }
    if (full) std::fprintf(stderr, "node %d stopped early: the caller file is full\n", node);
    std::ofstream f(out);
    for (long t : times)
        f << t << "\n";
}

double Percentile(std::vector<long>& v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0
                     : v[std::min(v.size() - 1, static_cast<std::size_t>(v.size() * q))] / 1000.0;
}

// The syncs of one vote, by themselves: the files (and directories) a traced vote syncs, in
// its order, each fsync'ed once with a record's worth of bytes written first, as the vote's
// own are (a file the vote had removed by its end, the journal, is made again and removed
// after the time). Median over 200 repetitions, in ms.
// Called before anything else writes: the hook reads its environment once.
double SyncFloor(const std::string& dir) {
    const std::string trace = dir + "trace.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ZAVVOTE_TRACE_WRITES", trace.c_str(), 1);
        MakeDatabase(dir);
        StartCaller(dir, "Sync Tracer");
        std::ofstream(trace, std::ios::trunc).close(); // the vote's own steps only
        Vote(1);
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    std::vector<std::pair<std::string, std::string>> syncs;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string n, op, path;
        s >> n >> op;
        std::getline(s >> std::ws, path);
        if (op == "sync" || op == "syncdir") syncs.push_back({op, path});
    }
    std::vector<long> times;
    const std::string record(kAnswerRecordSize, 'r');
    for (int i = 0; i < 200; ++i) {
        std::vector<std::string> made;
        const auto start = Clock::now();
        for (const auto& [op, path] : syncs) {
            if (op != "sync") {
                platform::SyncDirectory(path);
                continue;
            }
            const bool there = platform::IsRegularFile(path);
            platform::File f;
            if (f.Open(path, there ? platform::OpenMode::ReadWrite : platform::OpenMode::Create) ||
                f.Write(record.data(), record.size()) || f.Sync() || f.Close())
                std::exit(1);
            if (!there) made.push_back(path);
        }
        times.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        for (const std::string& path : made)
            platform::RemoveFile(path);
    }
    std::printf("the syncs of one vote (%zu: ", syncs.size());
    for (const auto& [op, path] : syncs)
        std::printf("%s ", op == "syncdir" ? "(dir)" : path.substr(path.rfind('/') + 1).c_str());
    const double median = Percentile(times, 0.5);
    std::printf("): median %.2f ms, p99 %.2f ms\n", median, Percentile(times, 0.99));
    return median;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1, 2, 4, 8, 16};
    bool missed = false;

    // Under TMPDIR (a tmpfs there shows the lock's part without the disk's).
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zv-votes-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 2;
    const std::string base = tmpl + "/";
    const double floor = SyncFloor(base);

    for (int nodes : counts) {
        const std::string dir = base + std::to_string(nodes) + "/";
        platform::MakeDirectory(dir);
        MakeDatabase(dir);
        const auto until = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        const auto start = Clock::now();
        std::vector<pid_t> pids;
        for (int n = 0; n < nodes; ++n) {
            pid_t pid = ::fork();
            if (pid == 0) {
                Node(dir, n, until, dir + "times" + std::to_string(n));
                ::_exit(0);
            }
            pids.push_back(pid);
        }
        for (pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        std::vector<long> times;
        std::size_t fewest = SIZE_MAX, most = 0;
        for (int n = 0; n < nodes; ++n) {
            std::ifstream in(dir + "times" + std::to_string(n));
            const std::size_t before = times.size();
            for (long t; in >> t;)
                times.push_back(t);
            fewest = std::min(fewest, times.size() - before);
            most = std::max(most, times.size() - before);
        }
        const double rate = times.size() / wall;
        const double median = Percentile(times, 0.5);
        const double p99 = Percentile(times, 0.99);
        std::string target;
        if (nodes == 16) {
            target = "(targets >= 450 votes/s, p99 <= 60 ms)";
            missed |= rate < 450 || p99 > 60;
        } else if (nodes == 4) {
            target = "(target p99 <= 15 ms)";
            missed |= p99 > 15;
        } else if (nodes == 1) {
            target =
                "(target median <= 1.5x its syncs: " + std::to_string(median / floor).substr(0, 4) +
                "x)";
            missed |= median > 1.5 * floor;
        }
        // A node that waits long for its turn casts few votes: the spread shows how fairly the
        // lock goes round (a vote still waiting at the end is in no figure).
        std::printf("%2d nodes: %6zu votes (%zu-%zu a node), %6.0f votes/s, one vote median "
                    "%6.2f ms, p99 %7.2f ms %s\n",
                    nodes, times.size(), fewest, most, rate, median, p99, target.c_str());
    }
    std::filesystem::remove_all(base);
    return missed ? 1 : 0;
}
