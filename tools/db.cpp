// zavvote-db: shows a door directory's vote database as readable text and checks it.
//
//   zavvote-db [--check | --repair] [--base NAME] [DIRECTORY]
//   zavvote-db results [--format F] [--booth N]... [--newest-first] [--output FILE]
//                      [--base NAME] [DIRECTORY]
//
// DIRECTORY defaults to the current one and NAME to VADEVOZ. The files are only read, except
// by --repair and by the finishing of a change a killed session left in its journal, which
// both take the door as a session does (INUSE.FLG, and the database lock): while a session
// holds the door the files are read as they stand, nothing is finished or removed, and a line
// says so. --check prints the consistency report alone. Exit status: 0 consistent, 1
// problems found, 2 bad arguments. The results sub-command is booths/results_export.h's.
// --repair (with no session in the door) copies the four files into a new directory beside
// them, keeps what is sound, replaces each damaged file whole and lists what it dropped. Exit
// status: 0 repaired or nothing to repair, 2 bad arguments or no database, 3 a session holds
// the door, 4 a file could not be read or backed up (nothing changed), 5 a repaired file could
// not be written (the change is taken back).
#include "booths/results_export.h"
#include "config/file_names.h"
#include "main/usage.h"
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

// Every byte of the report reaches the terminal as something to read: a damaged field's NUL
// or control byte is shown as \xNN instead of ending or garbling the report.
void Print(std::string_view cp437, std::FILE* to = stdout) {
    std::string shown;
    for (char c : cp437) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\n') || b == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 15];
        } else {
            shown += c;
        }
    }
    std::string utf8 = zv::Cp437ToUtf8(shown, true);
    std::fwrite(utf8.data(), 1, utf8.size(), to);
}

int Usage() {
    std::fputs("usage: zavvote-db [--check | --repair] [--base NAME] [DIRECTORY]\n"
               "       zavvote-db results --help\n"
               "  --check   the consistency report alone; exit 0 consistent, 1 problems found\n"
               "  --repair  with no caller in the door: back up the four files, keep what is\n"
               "            sound, list what was dropped; exit 0 done, 3 door in use, 4 a file\n"
               "            could not be read or backed up (nothing changed), 5 writing failed\n"
               "            (the change taken back)\n"
               "  --version the version\n"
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
        } else if (a == "--version") {
            std::fputs(zv::ToolVersionText("zavvote-db").c_str(), stdout);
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
        Print(zv::DescribeRepair(outcome, base), code == 0 ? stdout : stderr);
        return code;
    }

    // A change a killed session left half done is finished (or dropped) first, with the door
    // held as a session holds it. While a session runs it has done that itself and its own
    // change may be under way: the files are then read between its changes and left alone.
    zv::DoorHold door;
    const zv::DoorHold::Result held = door.Take(dir, base);
    zv::DatabaseFiles files;
    if (held == zv::DoorHold::Result::Held) {
        int error = 0;
        std::string why;
        zv::Recovery r = zv::RecoverJournal(dir, base, &error, &why);
        if (r == zv::Recovery::Finished || r == zv::Recovery::Discarded)
            std::fprintf(stderr, "zavvote-db: an unfinished change was %s from its journal\n",
                         r == zv::Recovery::Finished ? "completed" : "dropped");
        if (!why.empty())
            Print("zavvote-db: " + why + "\n", stderr);
        else if (error)
            Print("zavvote-db: the unfinished change could not be completed (DOS error " +
                      std::to_string(error) + " on " + zv::platform::LastFileFailure().Path + ")\n",
                  stderr);
        if (!error && r != zv::Recovery::Refused) {
            if (const std::int64_t cut = zv::CutTornComment(dir, base, &error))
                std::fprintf(stderr,
                             "zavvote-db: an unfinished comment of %lld bytes was cut off the end "
                             "of %s.CMT\n",
                             static_cast<long long>(cut), base.c_str());
            else if (error)
                Print("zavvote-db: the torn end of the comment file could not be cut off (DOS "
                      "error " +
                          std::to_string(error) + ")\n",
                      stderr);
        }
        files = zv::ReadDatabaseFiles(dir, base);
    } else {
        Print("zavvote-db: " + door.Why() +
                  ": the files are read as they stand; no unfinished change is completed and "
                  "nothing is removed\n",
              stderr);
        files = zv::ReadDatabaseSteadily(dir, base);
    }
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
