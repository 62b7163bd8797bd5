// A small sound vote database and the damage the inspector's tests name, one case each: the
// fixtures of the report and of the repair.
#pragma once

#include "votedb/db_report.h"
#include "votedb_files.h"

#include <vector>

namespace zv::test {

// MakeBooth's second argument is the answer slot: Pets takes .ASR record 2 (Cats) and Food takes
// record 1 (Pizza). The salvage tests require this image to come through unchanged.
inline DatabaseFiles Sound() {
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

// One kind of damage: the inspector's expected finding and a captureless function that breaks a
// Sound() image in place.
struct Damage {
    // The inspector's finding for it.
    const char* Finding;
    void (*Apply)(DatabaseFiles&);
};

// The vector is built once, on the first call, and shared by reference; the repair tests apply
// each entry to a fresh Sound().
inline const std::vector<Damage>& Damages() {
    // The offsets assume 158-byte .IDX records, as the first finding says: appending one byte
    // gives 317 = 2 × 158 + 1. Byte 155 of a record is its answer slot, so 158 + 155 is booth 2's
    // slot. Setting that slot to 2 makes both booths own record 2, which yields two findings, so
    // two entries share the same damage.
    static const std::vector<Damage> cases = {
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
             // 95 booths on top of Sound()'s 2 make 97 records, one past the 96 that count as
             // booths.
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
    return cases;
}

} // namespace zv::test
