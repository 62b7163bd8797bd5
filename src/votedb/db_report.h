// A read-only look at a vote database: the four record files as readable text, and a
// consistency check that names every kind of damage it finds. Used by the zavvote-db tool.
#pragma once

#include "votedb/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The bytes of the four files; an empty optional for a file that does not exist.
struct DatabaseFiles {
    std::optional<std::string> Idx, Asr, Usr, Cmt;
    // Files that are there but cannot be read (a FIFO, a directory, no permission): one line
    // each naming the file and why. Their optional above is empty.
    std::vector<std::string> Unreadable;
};

// Reads dir + baseName + ".IDX" etc. (names matched in any case). Never writes, and never
// waits on something that is not a file.
// Without comments the .CMT file is not read at all (Cmt stays empty).
DatabaseFiles ReadDatabaseFiles(std::string_view dir, std::string_view baseName,
                                bool withComments = true);

// The booth records of the index: its whole 158-byte records, the first 96 at most.
std::vector<BoothRecord> DatabaseBooths(const DatabaseFiles& files);

// The booths with their answers and tallies, the callers with their Voted entries, and the
// comments, as CP437 text with CR-less "\n" line ends.
std::string DescribeDatabase(const DatabaseFiles& files);

// One line for each problem found (empty when the files are consistent): files that cannot
// be read, record files whose
// length is not a whole number of records, too many records, string lengths over a field's
// capacity, answer slots that are 0, past the end or shared, answer records no booth owns,
// answer counts over 18, comment entries cut short or running past the end of the file,
// comments whose booth number is 0, above 96 or beyond the last booth, and Voted entries set
// where no booth is.
std::vector<std::string> CheckDatabase(const DatabaseFiles& files);

} // namespace zv
