// The repair behind `zavvote-db --repair`: the sound part of a damaged vote database kept as
// a consistent database, and a line for everything left out or mended.
#pragma once

#include "votedb/db_report.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct SalvageResult {
    // The repaired bytes. A file that was missing stays missing when nothing needs it.
    DatabaseFiles Files;
    // One line for each thing dropped or mended, in file order.
    std::vector<std::string> Dropped;
};

// Keeps what is sound: whole records (at most 96 booths and 255 callers), booths whose answer
// slot exists and is theirs alone (the answer file closed up in slot order), the first record
// of each caller, Voted entries of the booths kept, and comment entries whose header is sound
// (after a damaged one the walk goes on at the next sound header) and whose booth is kept.
// Booths and comments keep their order; booth numbers follow the booths dropped before them.
// String lengths over a field's capacity and answer counts over 18 are cut. Applied to a
// consistent database it changes nothing; what it returns passes CheckDatabase.
SalvageResult SalvageDatabase(const DatabaseFiles& files);

enum class RepairStatus {
    Repaired,        // damage found, files backed up and replaced
    NothingToRepair, // consistent already; nothing written
    NoDatabase,      // none of the four files is there
    InUse,           // a session holds the door; nothing done
    Unreadable,      // a file cannot be read (not a regular file, no permission); nothing done
    BackupFailed,    // the copies could not be made; nothing changed
    WriteFailed,     // a repaired file could not be written; the change was taken back
};

struct RepairOutcome {
    RepairStatus Status = RepairStatus::NothingToRepair;
    // The directory holding the copies of the original files (when one was made).
    std::string BackupDir;
    // What was dropped or mended, or the reasons it could not start.
    std::vector<std::string> Lines;
};

// Repairs the vote database dir + baseName + ".IDX" etc.: takes the door as a session would
// (refusing while one holds it), finishes a change left in the journal, copies the four files
// into a new directory beside them, and replaces the damaged files whole in one journalled
// change.
RepairOutcome RepairDatabase(std::string_view dir, std::string_view baseName);

// The outcome as the sysop reads it (CP437 text, "\n" line ends), and the tool's exit code:
// 0 repaired or nothing to repair, 2 no database, 3 a session holds the door, 4 a file could
// not be read or backed up (nothing changed), 5 a repaired file could not be written (the
// change taken back, or what to do when that failed too).
std::string DescribeRepair(const RepairOutcome& outcome, std::string_view baseName);
int RepairExitCode(RepairStatus status);

} // namespace zv
