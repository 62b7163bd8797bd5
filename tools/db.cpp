// zavvote-db: shows a door directory's vote database as readable text and checks it.
//
//   zavvote-db [--check | --repair] [--base NAME] [DIRECTORY]
//   zavvote-db results [--format F] [--booth N]... [--newest-first] [--output FILE]
//                      [--base NAME] [DIRECTORY]
//
// DIRECTORY defaults to the current one and NAME to VADEVOZ. The files are only read, except
// by --repair. --check prints the consistency report alone. Exit status: 0 consistent, 1
// problems found, 2 bad arguments. The results sub-command is booths/results_export.h's.
// --repair (with no session in the door) copies the four files into a new directory beside
// them, keeps what is sound, replaces each damaged file whole and lists what it dropped. Exit
// status: 0 repaired or nothing to repair, 2 bad arguments or no database, 3 a session holds
// the door, 4 a file could not be read or backed up (nothing changed), 5 a repaired file could
// not be written (the originals are in the backup directory).
#include "booths/results_export.h"
#include "config/file_names.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "votedb/db_repair.h"
#include "votedb/db_report.h"
#include "votedb/journal.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Print(std::string_view cp437) {
    std::string utf8 = zv::Cp437ToUtf8(cp437, true);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int Usage() {
    std::fputs("usage: zavvote-db [--check | --repair] [--base NAME] [DIRECTORY]\n"
               "       zavvote-db results --help\n"
               "  --check   the consistency report alone; exit 0 consistent, 1 problems found\n"
               "  --repair  with no caller in the door: back up the four files, keep what is\n"
               "            sound, list what was dropped; exit 0 done, 3 door in use, 4 a file\n"
               "            could not be read or backed up (nothing changed), 5 writing failed\n"
               "            (originals in the backup directory)\n"
               "  exit 2: bad arguments or no database\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "results")
        return zv::ResultsCommand(std::vector<std::string>(argv + 2, argv + argc));
    std::string dir;
    std::string base = zv::kDefaultFileBaseName;
    bool checkOnly = false;
    bool repair = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--check") {
            checkOnly = true;
        } else if (a == "--repair") {
            repair = true;
        } else if (a == "--base") {
            if (++i >= argc) return Usage();
            base = argv[i];
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (dir.empty()) {
            dir = a;
        } else {
            return Usage();
        }
    }
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (checkOnly && repair) return Usage();
    if (repair) {
        const zv::RepairOutcome outcome = zv::RepairDatabase(dir, base);
        const int code = zv::RepairExitCode(outcome.Status);
        std::string utf8 = zv::Cp437ToUtf8(zv::DescribeRepair(outcome, base), true);
        std::fputs(utf8.c_str(), code == 0 ? stdout : stderr);
        return code;
    }

    // A change a killed session left half done is finished (or dropped) first, unless a
    // session is running: it has done that itself, and its own change may be under way.
    if (!zv::platform::IsLockedByOther(zv::platform::ResolvePath(dir, zv::kInUseFileName))) {
        int error = 0;
        zv::Recovery r = zv::RecoverJournal(dir, base, &error);
        if (r != zv::Recovery::Nothing)
            std::fprintf(stderr, "zavvote-db: an unfinished change was %s from its journal\n",
                         r == zv::Recovery::Finished ? "completed" : "dropped");
        if (error) std::fprintf(stderr, "zavvote-db: journal recovery failed (error %d)\n", error);
    }
    zv::DatabaseFiles files = zv::ReadDatabaseFiles(dir, base);
    if (!files.Idx && !files.Asr && !files.Usr && !files.Cmt && files.Unreadable.empty()) {
        std::fprintf(stderr, "zavvote-db: no %s.IDX, .ASR, .USR or .CMT in %s\n", base.c_str(),
                     dir.empty() ? "the current directory" : dir.c_str());
        return 2;
    }
    if (!checkOnly) Print(zv::DescribeDatabase(files));

    std::vector<std::string> problems = zv::CheckDatabase(files);
    if (!checkOnly) Print("\n");
    if (problems.empty()) {
        Print("Check: consistent\n");
        return 0;
    }
    Print("Check: " + std::to_string(problems.size()) + " problem" +
          (problems.size() == 1 ? "" : "s") + "\n");
    for (const std::string& p : problems)
        Print("  " + p + "\n");
    return 1;
}
