// Shared ground for the booth list, voting and results tests: a caller on the fake port, a
// small vote database on disk and in memory, distinct colours for the bar and the texts.
#pragma once

#include "door/text_routines.h"
#include "input_test_support.h"
#include "votedb/vote_db.h"
#include "votedb_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zv::test {

// Base fixture for the booth list, voting and results tests. SetUp sets the data path, colours,
// security levels, a fixed random seed and the language texts; the helpers build a database and
// read records back from disk.
class BoothsTest : public InputDoorTest {
  protected:
    void SetUp() override {
        InputDoorTest::SetUp();
        Door.DataPath = Dir();
        Cfg.ColourBarFore = 15;
        Cfg.ColourBarBack = 1;
        Cfg.ColourHighlight = 11;
        Cfg.ColourPrompt = 14;
        Cfg.ColourInput = 10;
        // The caller's level 10 is below both the create level and the sysop level. Tests that
        // need sysop behaviour raise Caller.SecurityLevel to Cfg.SysopLevel.
        Cfg.SysopLevel = 100;
        Cfg.CreateLevel = 200;
        Cfg.AddAnswerLevel = 0;
        Caller.SecurityLevel = 10;
        // A fixed seed makes anything drawn from the random source repeat the same way on every
        // run.
        SeedRandom(7);
        Strings = {{1, "Yes"},
                   {2, "No"},
                   {18, "Press A Key"},
                   {35, "No booths here"},
                   {36, "<< Earlier"},
                   {37, "Later >>"},
                   {38, "Booth number:"},
                   {39, "Delete which booth?"},
                   {40, "Vote on which booth?"},
                   {41, "Results of which booth?"},
                   {42, "No such booth"},
                   {44, "Votes left:"},
                   {49, "Booth #"},
                   {50, "Created By"},
                   {55, "Created On"},
                   {56, "Read The Comments?"},
                   {57, "Add your own answer"},
                   {58, "Add (closed)"},
                   {59, "Booth #"},
                   {60, "Anonymous, by"},
                   {61, "Someone"},
                   {62, "Created By"},
                   {63, "Vote counted"},
                   {64, "Move the bar first"},
                   {66, "Nothing new"},
                   {67, "Create a booth?"},
                   {68, "New booth?"},
                   {69, "Next booth?"},
                   {81, "Booth"},
                   {82, "Results"},
                   {83, "ESC = Skip"},
                   {86, "Cast this vote?"},
                   {95, "Pick a booth"},
                   {113, "Voted in %B"},
                   {114, "Chose %T"},
                   {115, "Added %T"}};
        // The whole map is sent so that SetString can change one entry later and send the full set
        // again.
        SetLanguageStrings(Strings);
        Lang.HotKeys = {'Y', 'N'};
    }

    // One language string changed, the others kept.
    void SetString(int n, std::string text) {
        Strings[n] = std::move(text);
        SetLanguageStrings(Strings);
    }

    // n booths on disk and in memory, each with the given answers (booth k's first answer
    // reads "A<k>"), the caller in user slot 1 with no votes.
    void MakeDatabase(int n, int answers = 2) {
        std::vector<BoothRecord> booths;
        std::vector<AnswerRecord> records;
        for (int k = 1; k <= n; ++k) {
            BoothRecord b = MakeBooth("Booth " + std::to_string(k), static_cast<std::uint8_t>(k));
            b.VotesPerCaller = 1;
            SetFlagBit(b.Options, kAnswersOpen);
            AnswerRecord a;
            a.AnswerCount = static_cast<std::uint8_t>(answers);
            for (int i = 1; i <= answers; ++i)
                a.Answer[static_cast<std::size_t>(i)] =
                    i == 1 ? "A" + std::to_string(k) : "Answer " + std::to_string(i);
            booths.push_back(b);
            records.push_back(a);
        }
        WriteDatabase(booths, records);
    }

    void WriteDatabase(const std::vector<BoothRecord>& booths,
                       const std::vector<AnswerRecord>& records) {
        // The files and the in-memory table are written together and kept in step. Booths take
        // table positions 1 to n, and position 0 is unused.
        WriteFile("VADEVOZ.IDX", BoothBytes(booths));
        WriteFile("VADEVOZ.ASR", AnswerBytes(records));
        Votes.BoothCount = static_cast<std::uint8_t>(booths.size());
        for (std::size_t i = 0; i < booths.size(); ++i)
            Votes.BoothTable[i + 1] = booths[i];
        // The caller gets a fresh user record with no votes in user slot 1, and the same bytes are
        // written to the user file.
        Votes.CurrentUser = MakeUser(Caller.UserName, "");
        Votes.UserSlot = 1;
        WriteFile("VADEVOZ.USR", EncodeUser(Votes.CurrentUser));
    }

    // The answer slot is read from the in-memory table, so this helper depends on the table
    // matching the disk. Slots count from 1.
    AnswerRecord DiskAnswers(int booth) const {
        const std::string bytes = ReadFile("VADEVOZ.ASR");
        AnswerRecord a;
        const std::size_t slot = Votes.BoothTable[static_cast<std::size_t>(booth)].AnswerSlot;
        EXPECT_TRUE(
            DecodeAnswers(std::string_view(bytes).substr((slot - 1) * kAnswerRecordSize), a));
        return a;
    }
    // Booth numbers count from 1: booth 1 starts at byte 0 of the index file.
    BoothRecord DiskBooth(int booth) const {
        const std::string bytes = ReadFile("VADEVOZ.IDX");
        BoothRecord b;
        EXPECT_TRUE(DecodeBooth(
            std::string_view(bytes).substr(static_cast<std::size_t>(booth - 1) * kBoothRecordSize),
            b));
        return b;
    }
    UserRecord DiskUser() const {
        UserRecord u;
        EXPECT_TRUE(DecodeUser(ReadFile("VADEVOZ.USR"), u));
        return u;
    }
    // The three files are joined with "|" so that one comparison checks that none of them changed.
    std::string DatabaseBytes() const {
        return ReadFile("VADEVOZ.IDX") + "|" + ReadFile("VADEVOZ.ASR") + "|" +
               ReadFile("VADEVOZ.USR");
    }

    void Keys(std::string_view keys) { Port().Receive(keys); }
    static std::string Row(int r) { return Screen().RowText(r); }
    // The selection bar's background is blue; nothing else on these screens uses it.
    static bool BarAt(int col, int row) { return ((Screen().At(col, row).Attr >> 4) & 7) == 1; }
    // The low four bits hold the foreground colour, including the bright bit 8 that some tests
    // check on its own.
    static int Fg(int col, int row) { return Screen().At(col, row).Attr & 0x0F; }

    // Holds the full set of language texts so one entry can be changed without losing the others.
    std::map<int, std::string> Strings;
};

} // namespace zv::test
