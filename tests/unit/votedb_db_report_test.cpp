// The read-only database report behind zavvote-db: the listing of a small database and one
// finding for each kind of damage.
#include "votedb/db_report.h"

#include "votedb_files.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

DatabaseFiles Sound() {
    BoothRecord pets = MakeBooth("Pets", 2, 2451545);
    pets.Question2 = "second line";
    pets.Options = 1u << kAnswersOpen;
    BoothRecord food = MakeBooth("Food", 1, 2451545);
    food.VotesPerCaller = 3;
    AnswerRecord petAnswers = MakeAnswers("Cats", 7);
    petAnswers.Tally[2] = 2;
    DatabaseFiles f;
    f.Idx = BoothBytes({pets, food});
    f.Asr = AnswerBytes({MakeAnswers("Pizza", 1), petAnswers});
    f.Usr = UserBytes({MakeUser("John Smith", "Jo", {{1, 1}, {2, 3}})});
    f.Cmt = MakeComment(1, "John Smith", "Cats\rrule") + MakeComment(2, "Ann", "gone", 1);
    return f;
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(DatabaseReport, ListsBoothsAnswersCallersAndComments) {
    std::string text = DescribeDatabase(Sound());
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
    EXPECT_TRUE(CheckDatabase(Sound()).empty());
}

TEST(DatabaseReport, NamesEachKindOfDamage) {
    const struct {
        const char* Finding;
        void (*Damage)(DatabaseFiles&);
    } cases[] = {
        {".IDX: length 317 is not a whole number of 158-byte records",
         [](DatabaseFiles& f) { *f.Idx += "x"; }},
        {".USR: length 170 is not a whole number", [](DatabaseFiles& f) { f.Usr->pop_back(); }},
        {"booth 1: answer slot 9 is past the end of .ASR (2 records)",
         [](DatabaseFiles& f) { (*f.Idx)[155] = 9; }},
        {"booth 2: answer slot 2 is also booth 1's",
         [](DatabaseFiles& f) { (*f.Idx)[158 + 155] = 2; }},
        {".ASR record 1: no booth owns it", [](DatabaseFiles& f) { (*f.Idx)[158 + 155] = 2; }},
        {"booth 1: no answer slot", [](DatabaseFiles& f) { (*f.Idx)[155] = 0; }},
        {"booth 2: Title length 99 is over its 20 characters",
         [](DatabaseFiles& f) { (*f.Idx)[158] = 99; }},
        {".ASR record 2: answer count 40 is over 18", [](DatabaseFiles& f) { (*f.Asr)[577] = 40; }},
        {"caller 1: Alias length 31 is over its 30 characters",
         [](DatabaseFiles& f) { (*f.Usr)[31] = 31; }},
        {"caller 1: Voted entry 97 is set but there is no such booth",
         [](DatabaseFiles& f) { (*f.Usr)[61 + 97] = 1; }},
        {".IDX: 97 records; only the first 96 are booths",
         [](DatabaseFiles& f) {
             for (int i = 0; i < 95; ++i)
                 *f.Idx += EncodeBooth(MakeBooth("x", 1));
         }},
        {"text length 200 runs past the end of the file",
         [](DatabaseFiles& f) {
             *f.Cmt += MakeComment(1, "Z", std::string(200, 'z')).substr(0, 100);
         }},
        {"header cut short by the end of the file", [](DatabaseFiles& f) { *f.Cmt += "\x01\x02"; }},
        {"booth number 0 is out of range",
         [](DatabaseFiles& f) { *f.Cmt += MakeComment(0, "Z", "z"); }},
        {"booth number 97 is out of range",
         [](DatabaseFiles& f) { *f.Cmt += MakeComment(97, "Z", "z"); }},
        {"booth 3 does not exist", [](DatabaseFiles& f) { *f.Cmt += MakeComment(3, "Z", "z"); }},
        {"caller 2: John Smith has an earlier record too",
         [](DatabaseFiles& f) { *f.Usr += UserBytes({MakeUser("John Smith", "")}); }},
    };
    for (const auto& c : cases) {
        DatabaseFiles f = Sound();
        c.Damage(f);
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
    EXPECT_TRUE(CheckDatabase(DatabaseFiles{}).empty());
    EXPECT_EQ(DescribeDatabase(DatabaseFiles{}), "Booths: 0\nCallers: 0\nComments: 0\n");
}

} // namespace
} // namespace zv
