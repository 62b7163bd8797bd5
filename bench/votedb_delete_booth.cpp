// Benchmark: DeleteBooth on a full vote database (96 booths, 255 callers, 10 000 comments)
// in a temporary directory. Each run rebuilds the files (untimed) and times one deletion:
// the answer record moved, the index rewritten, every caller's Voted entries shifted and the
// comment file compacted in place.
//
//   zv-bench-delete-booth [runs]      (default 20 runs per position)
#include "config/drop_files.h"
#include "door/init_exit.h"
#include "platform/files.h"
#include "platform/state.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace zv;

// The four database files' bytes, built once and written anew before each timed run so every
// deletion starts from identical files.
struct Files {
    std::string Idx, Asr, Usr, Cmt;
};

Files FullDatabase() {
    Files f;
    for (int n = 1; n <= kMaxBooths; ++n) {
        BoothRecord b;
        b.Title = "Booth " + std::to_string(n);
        b.Question1 = "What do you think of booth number " + std::to_string(n) + "?";
        b.Creator = "Sysop";
        b.Created = 2461000;
        // Answer records in reverse order, so that every deletion but the last moves one.
        b.AnswerSlot = static_cast<std::uint8_t>(kMaxBooths + 1 - n);
        f.Idx += EncodeBooth(b);
        AnswerRecord a;
        a.AnswerCount = 18;
        for (std::size_t k = 1; k <= 18; ++k) {
            a.Answer[k] = "Answer " + std::to_string(k) + " of booth " + std::to_string(n);
            a.Tally[k] = static_cast<std::uint8_t>(k);
        }
        f.Asr += EncodeAnswers(a);
    }
    for (int u = 1; u <= kMaxUsers; ++u) {
        UserRecord r;
        r.RealName = "Caller Number " + std::to_string(u);
        // Each caller's Voted entries for positions 1 to 96 get n % 18 + 1, which stays within the
        // 18 answers: position 17 gets 18, position 18 wraps to 1.
        for (std::size_t n = 1; n <= 96; ++n)
            r.Voted[n] = static_cast<std::uint8_t>(n % 18 + 1);
        f.Usr += EncodeUser(r);
    }
    std::string text(200, 'x');
    // Comment i goes to booth i % kMaxBooths + 1 and to caller i % kMaxUsers + 1, so comments are
    // spread round-robin over every booth.
    for (int i = 0; i < 10000; ++i) {
        CommentRecord c;
        c.BoothNo = static_cast<std::uint8_t>(i % kMaxBooths + 1);
        c.AuthorName = "Caller Number " + std::to_string(i % kMaxUsers + 1);
        c.AuthorAlias = c.AuthorName;
        c.LineCount = 3;
        c.Text = text;
        f.Cmt += EncodeComment(c);
    }
    return f;
}

// Exits with 1 on any write failure, so no run times a deletion on incomplete files.
void Write(const std::string& path, const std::string& data) {
    if (platform::WriteWholeFile(path, data) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The steady clock's tick count in the name keeps repeated benchmark runs from sharing a
    // directory.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() /
        ("zvbench-delete-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(base);
    const std::string dir = base.string() + "/";
    // Built once, outside every timed span; only the file writes repeat per run.
    const Files files = FullDatabase();
    std::printf("DeleteBooth on 96 booths, 255 callers, 10000 comments (%zu bytes of comments)\n",
                files.Cmt.size());

    // The first, middle and last booth, so the figures show how the position affects the work.
    for (int position : {1, 48, 96}) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            // Everything is rebuilt each run because DeleteBooth rewrites the files and the loaded
            // state; only the DeleteBooth call itself lies inside the clock.
            platform::ResetAllRegisteredState();
            Door.DataPath = dir;
            Caller.UserName = "Caller Number 1";
            Write(dir + "VADEVOZ.IDX", files.Idx);
            Write(dir + "VADEVOZ.ASR", files.Asr);
            Write(dir + "VADEVOZ.USR", files.Usr);
            Write(dir + "VADEVOZ.CMT", files.Cmt);
            // Booths and the caller are loaded before the clock starts, so reading them is not
            // counted.
            LoadBooths();
            FindUser();
            const auto start = std::chrono::steady_clock::now();
            DeleteBooth(static_cast<std::uint8_t>(position));
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        // After sorting, ms[size / 2] is the median (with 20 runs, index 10, the upper middle) and
        // back() the slowest run.
        std::sort(ms.begin(), ms.end());
        std::printf("  booth %2d: median %.2f ms, max %.2f ms over %d runs\n", position,
                    ms[ms.size() / 2], ms.back(), runs);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
