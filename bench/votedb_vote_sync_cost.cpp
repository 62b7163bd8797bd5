// Benchmark: what one vote costs on this disk, against the cost of one fsync of a small file.
// A vote is one change of the journal (its answer record, its index record and the caller's
// record), written as the voting screen writes it; the fsync is a 171-byte record written and
// synced. Both run in a directory on the disk to be measured (the temporary directory unless
// one is named: give the door's own directory to measure an SD card or a slow disk).
//
//   bench_votedb_vote_sync_cost [runs] [directory]      (default 200 runs)
#include "config/drop_files.h"
#include "door/init_exit.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/state.h"
#include "votedb/journal.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace zv;

void Write(const std::string& path, const std::string& data) {
    if (platform::WriteWholeFile(path, data) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(v.size() * q))];
}

double Median(const std::vector<double>& v) {
    return Percentile(v, 0.5);
}

// prepare runs before each timed run, outside the time.
std::vector<double> Time(
    int runs, const std::function<void()>& work, const std::function<void()>& prepare = [] {}) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::filesystem::path base =
        (argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path()) /
        ("zvbench-vote-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(base);
    const std::string dir = base.string() + "/";

    // One fsync of a small file: a caller's record written over itself and synced.
    const std::string record(kUserRecordSize, 'u');
    Write(dir + "SMALL.DAT", record);
    const std::vector<double> fsyncMs = Time(runs, [&] {
        platform::File f;
        if (f.Open(dir + "SMALL.DAT", platform::OpenMode::ReadWrite) ||
            f.Write(record.data(), record.size()) || f.Sync() || f.Close())
            std::exit(1);
    });
    const std::vector<double> dirMs = Time(runs, [&] {
        if (platform::SyncDirectory(dir)) std::exit(1);
    });

    // One vote: two booths, two callers; the caller votes in booth 1 each run (the tally
    // and the Voted entry change every time, as a real vote's do). A caller votes once in a
    // booth, so before each run (untimed) the caller's record is back to not voted.
    platform::ResetAllRegisteredState();
    Door.DataPath = dir;
    Caller.UserName = "Mary Jones";
    BoothRecord b;
    b.Title = "Lunch";
    b.Question1 = "What shall we eat?";
    b.Creator = "Sam Sysop";
    b.Created = 2461000;
    AnswerRecord a;
    a.AnswerCount = 3;
    a.Answer[1] = "Pizza";
    a.Answer[2] = "Soup";
    a.Answer[3] = "Salad";
    b.AnswerSlot = 1;
    std::string idx = EncodeBooth(b);
    b.AnswerSlot = 2;
    idx += EncodeBooth(b);
    UserRecord ann, mary;
    ann.RealName = "Ann Lee";
    mary.RealName = "Mary Jones";
    Write(dir + "VADEVOZ.IDX", idx);
    Write(dir + "VADEVOZ.ASR", EncodeAnswers(a) + EncodeAnswers(a));
    Write(dir + "VADEVOZ.USR", EncodeUser(ann) + EncodeUser(mary));
    Write(dir + "VADEVOZ.CMT", "");
    LoadBooths();
    FindUser();
    int n = 0;
    std::size_t answer = 1;
    const std::vector<double> voteMs = Time(
        runs,
        [&] {
            if (!CastVote(1, Votes.CurrentAnswers, static_cast<std::uint8_t>(answer)).Done()) {
                std::fprintf(stderr, "the vote was refused\n");
                std::exit(1);
            }
        },
        [&] {
            Write(dir + "VADEVOZ.USR", EncodeUser(ann) + EncodeUser(mary));
            FindUser();
            LoadAnswers(1);
            answer = static_cast<std::size_t>(n++ % 3 + 1);
            Votes.CurrentAnswers.Tally[answer] =
                static_cast<std::uint8_t>(Votes.CurrentAnswers.Tally[answer] + 1);
        });

    const double f = Median(fsyncMs), d = Median(dirMs), v = Median(voteMs);
    std::printf("in %s, %d runs each:\n", dir.c_str(), runs);
    // The 99th percentile shows the disk's own tail (another program's writes make one sync
    // wait for the file system's journal): a vote's tail is at least that.
    std::printf("  fsync of a %zu-byte file (written first): median %.3f ms, p99 %.3f ms\n",
                record.size(), f, Percentile(fsyncMs, 0.99));
    std::printf("  fsync of the directory:                  median %.3f ms, p99 %.3f ms\n", d,
                Percentile(dirMs, 0.99));
    std::printf("  one vote (journal, 3 records, syncs):    median %.3f ms = %.1f small fsyncs, "
                "p99 %.3f ms\n",
                v, f > 0 ? v / f : 0.0, Percentile(voteMs, 0.99));
    std::filesystem::remove_all(base);
    return 0;
}
