// The read-only database report behind zavvote-db: the listing of a small database and one
// finding for each kind of damage.
#include "votedb/db_report.h"

#include "votedb_damage.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

// An empty part always counts as found, because find of an empty string returns 0.
bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(DatabaseReport, ListsBoothsAnswersCallersAndComments) {
    std::string text = DescribeDatabase(Sound());
    // Each fragment is looked for on its own, so neither their order in the listing nor the lines
    // between them is checked.
    for (std::string_view part : {
             "Booths: 2\n",
             "  1. Pets  (by Creator, created 01-Jan-00, one vote per caller [answers open])\n",
             "     Pets?\n     second line\n",
             "     answers (slot 2), 9 votes:\n",
             "      1. Cats                           7\n",
             "  2. Food  (by Creator, created 01-Jan-00, 3 votes per caller)\n",
             "Callers: 1\n  1. John Smith  alias Jo\n     voted: 1=1 2=3\n",
             "Comments: 2\n  booth 1, 20-Nov-25, John Smith: Cats|rule\n",
             "  booth 2, 20-Nov-25, Ann [deleted]: gone\n",
         })
        EXPECT_TRUE(Contains(text, part)) << part << "\n--- in ---\n" << text;
    // The sound files give no findings at all, so any finding in the next test comes from the
    // damage applied.
    EXPECT_TRUE(CheckDatabase(Sound()).empty());
}

TEST(DatabaseReport, NamesEachKindOfDamage) {
    for (const Damage& c : Damages()) {
        // Every damage starts from a fresh copy of the sound files, so one damage's finding cannot
        // come from an earlier one.
        DatabaseFiles f = Sound();
        c.Apply(f);
        std::vector<std::string> found = CheckDatabase(f);
        bool seen = false;
        for (const auto& line : found)
            seen = seen || Contains(line, c.Finding);
        EXPECT_TRUE(seen) << "expected: " << c.Finding;
        // The listing still works on the damaged files.
        EXPECT_FALSE(DescribeDatabase(f).empty());
    }
}

TEST(DatabaseReport, MissingFilesAreNoDamage) {
    // Default DatabaseFiles hold no files, and that is not counted as damage; the listing then
    // shows just the three zero counts.
    EXPECT_TRUE(CheckDatabase(DatabaseFiles{}).empty());
    EXPECT_EQ(DescribeDatabase(DatabaseFiles{}), "Booths: 0\nCallers: 0\nComments: 0\n");
}

} // namespace
} // namespace zv
