// Stress run of multi-node mode on the vote database: 8 caller processes and one sysop
// process work on one door directory at once through the door's own vote database
// operations (the code the voting, comment and sysop screens call), with random timing:
// new callers vote in one-vote and several-vote booths, add answers and write comments,
// while the sysop node creates and deletes booths. Afterwards every tally must equal the
// votes the callers report having cast in surviving booths, every reported comment of a
// surviving booth must be there, every caller's Voted entries must match what they voted,
// and the consistency check must pass. Prints the time of one vote (lock, re-read, journal,
// write) as median and 99th percentile over all runs.
//
//   bench_votedb_multinode_stress [runs] [rounds] [unlocked]   (default 20 runs of 25 rounds)
#include "bench_database.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "platform/files.h"
#include "platform/state.h"
#include "votedb/db_report.h"
#include "votedb/journal.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace zv;
constexpr int kCallerNodes = 8;
// "unlocked" as the third argument runs the same load with MultiNode off (no database lock,
// no re-reading): the check must then find lost votes, which shows it can.
bool gUnlocked = false;

void Nap(std::mt19937& rng) {
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
}

void StartNode(const std::string& dir, const std::string& name) {
    platform::ResetAllRegisteredState();
    Door.DataPath = dir;
    Cfg.MultiNode = !gUnlocked;
    Cfg.LoggingDisabled = true;
    Caller.UserName = name;
    FindUser();
    LoadBooths();
}

BoothRecord NewBooth(const std::string& title, std::uint8_t votes) {
    BoothRecord b;
    b.Title = title;
    b.Question1 = "Question of " + title;
    b.Creator = "Sysop";
    b.Created = 2461000;
    b.VotesPerCaller = votes;
    b.Options = 1 << kAnswersOpen;
    return b;
}

// One caller node: `rounds` new callers, each voting in one booth (adding an answer now and
// then) and commenting on it half of the time. Reports "V title answer count",
// "U caller title value" and "C title text" lines; vote times in microseconds as "T us".
void CallerNode(const std::string& dir, int node, int rounds, unsigned seed, std::ostream& out) {
    std::mt19937 rng(seed);
    for (int r = 0; r < rounds; ++r) {
        const std::string name = "Caller " + std::to_string(node) + "-" + std::to_string(r);
        StartNode(dir, name);
        Nap(rng);
        RefreshFromDisk();
        if (Votes.BoothCount == 0) continue;
        const auto p = static_cast<std::uint8_t>(1 + rng() % Votes.BoothCount);
        LoadAnswers(p);
        const BoothRecord booth = Votes.BoothTable[p];
        AnswerRecord& a = Votes.CurrentAnswers;
        std::map<std::string, int> cast;
        std::uint8_t value = 0;
        std::string added;
        if (a.AnswerCount < kMaxAnswers && rng() % 4 == 0) {
            added = "Added " + std::to_string(node) + "-" + std::to_string(r);
            const auto k = static_cast<std::size_t>(++a.AnswerCount);
            a.Answer[k] = added;
            a.Tally[k] = 0;
        }
        if (a.AnswerCount == 0) continue;
        const int votes = booth.VotesPerCaller >= 2 ? booth.VotesPerCaller : 1;
        for (int v = 0; v < votes; ++v) {
            std::size_t k = 1 + rng() % a.AnswerCount;
            if (!added.empty() && v == 0) k = a.AnswerCount;
            ++a.Tally[k];
            ++cast[a.Answer[k].Str()];
            value = booth.VotesPerCaller >= 2 ? static_cast<std::uint8_t>(v + 1)
                                              : static_cast<std::uint8_t>(k);
        }
        Nap(rng);
        auto start = std::chrono::steady_clock::now();
        const ChangeOutcome stored = CastVote(p, a, value);
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        out << "T " << us << "\n";
        if (!stored.Done()) continue; // refused: nothing written
        for (const auto& [text, n] : cast)
            out << "V\t" << booth.Title.Str() << "\t" << text << "\t" << n << "\n";
        std::string valueText =
            booth.VotesPerCaller >= 2
                ? std::to_string(value)
                : Votes.CurrentAnswers.Answer[Votes.CurrentUser.Voted[stored.Position]].Str();
        out << "U\t" << name << "\t" << booth.Title.Str() << "\t" << valueText << "\n";
        if (rng() % 2 == 0) {
            Nap(rng);
            RefreshFromDisk();
            const std::uint8_t at = stored.Position;
            if (at < 1 || at > Votes.BoothCount || !SameBooth(Votes.BoothTable[at], booth))
                continue;
            CommentRecord c;
            c.AuthorName = name;
            c.AuthorAlias = name;
            c.Written = 2461000;
            c.LineCount = 1;
            c.Text = "Comment by " + name;
            c.TextLength = static_cast<std::uint16_t>(c.Text.size());
            if (AppendComment(at, c).Done())
                out << "C\t" << booth.Title.Str() << "\t" << c.Text << "\n";
        }
    }
}

// The sysop node: creates a booth each round and deletes a random one every third round.
void SysopNode(const std::string& dir, int rounds, unsigned seed, std::ostream& out) {
    std::mt19937 rng(seed);
    for (int r = 0; r < rounds; ++r) {
        StartNode(dir, "Sam Sysop");
        Nap(rng);
        RefreshFromDisk();
        if (Votes.BoothCount < kMaxBooths) {
            AnswerRecord a;
            a.AnswerCount = 3;
            for (std::size_t k = 1; k <= 3; ++k)
                a.Answer[k] = "Choice " + std::to_string(k);
            AddBooth(NewBooth("New " + std::to_string(r), rng() % 2 ? 0 : 3), a);
        }
        if (r % 3 == 2 && Votes.BoothCount > 1) {
            Nap(rng);
            RefreshFromDisk();
            const auto n = static_cast<std::uint8_t>(1 + rng() % Votes.BoothCount);
            const std::string title = Votes.BoothTable[n].Title.Str();
            if (DeleteBooth(n).Done()) out << "D\t" << title << "\n";
        }
    }
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t'))
        parts.push_back(part);
    return parts;
}

// Checks the files against the reports; returns the problems found.
std::vector<std::string> Verify(const std::string& dir, const std::vector<std::string>& reports,
                                std::vector<long>& times) {
    std::vector<std::string> problems = CheckDatabase(ReadDatabaseFiles(dir, "VADEVOZ"));
    std::map<std::pair<std::string, std::string>, int> expected;
    std::vector<std::pair<std::string, std::string>> comments;
    std::map<std::string, std::pair<std::string, std::string>> voted;
    for (const std::string& report : reports) {
        std::istringstream in(report);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("T ", 0) == 0) {
                times.push_back(std::stol(line.substr(2)));
                continue;
            }
            auto p = Split(line);
            if (p[0] == "V") expected[{p[1], p[2]}] += std::stoi(p[3]);
            if (p[0] == "C") comments.emplace_back(p[1], p[2]);
            if (p[0] == "U") voted[p[1]] = {p[2], p[3]};
        }
    }
    auto idx = *platform::ReadWholeFile(dir + "VADEVOZ.IDX");
    auto asr = *platform::ReadWholeFile(dir + "VADEVOZ.ASR");
    auto usr = *platform::ReadWholeFile(dir + "VADEVOZ.USR");
    auto cmt = *platform::ReadWholeFile(dir + "VADEVOZ.CMT");
    std::map<std::string, int> position;
    std::map<std::string, AnswerRecord> answers;
    std::map<std::string, BoothRecord> booths;
    for (std::size_t i = 0; i * kBoothRecordSize < idx.size(); ++i) {
        BoothRecord b;
        DecodeBooth(std::string_view(idx).substr(i * kBoothRecordSize, kBoothRecordSize), b);
        AnswerRecord a;
        DecodeAnswers(
            std::string_view(asr).substr((b.AnswerSlot - 1) * kAnswerRecordSize, kAnswerRecordSize),
            a);
        position[b.Title.Str()] = static_cast<int>(i + 1);
        answers[b.Title.Str()] = a;
        booths[b.Title.Str()] = b;
    }
    // Tallies: what the files hold equals what the callers cast, answer by answer.
    std::map<std::pair<std::string, std::string>, int> found;
    for (const auto& [title, a] : answers)
        for (std::size_t k = 1; k <= a.AnswerCount; ++k)
            found[{title, a.Answer[k].Str()}] += a.Tally[k];
    for (const auto& [key, n] : expected)
        if (answers.count(key.first) && found[key] != n)
            problems.push_back("tally of " + key.first + "/" + key.second + ": " +
                               std::to_string(found[key]) + " for " + std::to_string(n) +
                               " votes cast");
    for (const auto& [key, n] : found)
        if (n != 0 && !expected.count(key))
            problems.push_back("votes nobody cast: " + key.first + "/" + key.second);
    // Comments of surviving booths.
    std::set<std::pair<int, std::string>> stored;
    for (std::size_t at = 0; at + kCommentHeaderSize <= cmt.size();) {
        CommentRecord c;
        DecodeCommentHeader(std::string_view(cmt).substr(at), c);
        stored.insert({c.BoothNo, cmt.substr(at + kCommentHeaderSize, c.TextLength)});
        at += kCommentHeaderSize + c.TextLength;
    }
    for (const auto& [title, text] : comments)
        if (position.count(title) && !stored.count({position[title], text}))
            problems.push_back("comment lost: " + title + ": " + text);
    // Every caller's Voted entry for the booth voted in.
    std::map<std::string, UserRecord> users;
    for (std::size_t i = 0; (i + 1) * kUserRecordSize <= usr.size(); ++i) {
        UserRecord u;
        DecodeUser(std::string_view(usr).substr(i * kUserRecordSize, kUserRecordSize), u);
        if (users.count(u.RealName.Str())) problems.push_back("two records: " + u.RealName.Str());
        users[u.RealName.Str()] = u;
    }
    for (const auto& [name, what] : voted) {
        const auto& [title, value] = what;
        if (!position.count(title)) continue;
        if (!users.count(name)) {
            problems.push_back("caller record lost: " + name);
            continue;
        }
        const std::uint8_t v = users[name].Voted[static_cast<std::size_t>(position[title])];
        const BoothRecord& b = booths[title];
        std::string got = b.VotesPerCaller >= 2        ? std::to_string(v)
                          : v >= 1 && v <= kMaxAnswers ? answers[title].Answer[v].Str()
                                                       : "<" + std::to_string(v) + ">";
        if (got != value)
            problems.push_back("Voted entry of " + name + " in " + title + ": " + got + ", voted " +
                               value);
    }
    return problems;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 25;
    gUnlocked = argc > 3 && std::string(argv[3]) == "unlocked";
    std::vector<long> times;
    int failed = 0;
    std::random_device seeds;
    for (int run = 1; run <= runs; ++run) {
        char tmpl[] = "/tmp/zv-stress-XXXXXX";
        const std::string dir = std::string(::mkdtemp(tmpl)) + "/";
        {
            std::vector<BoothRecord> start;
            for (int n = 1; n <= 4; ++n)
                start.push_back(NewBooth("Start " + std::to_string(n), n % 2 ? 0 : 3));
            bench::WriteDatabase(dir, start);
        }
        std::vector<pid_t> pids;
        std::vector<std::string> reportFiles;
        for (int node = 0; node <= kCallerNodes; ++node) {
            const std::string report = dir + "report" + std::to_string(node) + ".txt";
            reportFiles.push_back(report);
            const unsigned seed = seeds();
            pid_t pid = ::fork();
            if (pid == 0) {
                std::ofstream out(report);
                if (node == kCallerNodes)
                    SysopNode(dir, rounds, seed, out);
                else
                    CallerNode(dir, node + 1, rounds, seed, out);
                out.close();
                std::_Exit(0);
            }
            pids.push_back(pid);
        }
        bool crashed = false;
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            crashed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        std::vector<std::string> reports;
        for (const std::string& f : reportFiles)
            reports.push_back(platform::ReadWholeFile(f).value_or(""));
        std::vector<long> runTimes;
        std::vector<std::string> problems = Verify(dir, reports, runTimes);
        if (crashed) problems.insert(problems.begin(), "a node ended abnormally");
        times.insert(times.end(), runTimes.begin(), runTimes.end());
        std::printf("run %2d: %3zu votes, %s\n", run, runTimes.size(),
                    problems.empty() ? "consistent, nothing lost" : "PROBLEMS");
        for (std::size_t i = 0; i < problems.size() && i < 10; ++i)
            std::printf("    %s\n", problems[i].c_str());
        failed += !problems.empty();
        if (problems.empty()) std::filesystem::remove_all(dir);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        auto at = [&](double q) {
            return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
        };
        std::printf("one vote under load (%zu votes): median %.2f ms, p99 %.2f ms\n", times.size(),
                    at(0.5) / 1000.0, at(0.99) / 1000.0);
    }
    std::printf("%d of %d runs with problems\n", failed, runs);
    return failed == 0 ? 0 : 1;
}
