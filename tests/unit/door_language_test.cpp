/*
 * Exercises the door's language support end to end. Language images are encoded into .VDL files in
 * the test directory and loaded through LoadLanguage, and the test then checks the resulting Lang
 * strings, name, hot keys and place-holder expansion. A failed load is observed in three ways:
 * what the fake port received, how long the load paused and the exit code caught by ExitCodeOf.
 * The LanguageSource tests check the source compiler, its dump and round trip, and
 * CheckStringPlaces without any door state. Fixture tests rely on SetUp installing the fake port
 * and the booth count source before any load.
 */
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/language.h"
#include "door/language_file.h"
#include "door/language_source.h"
#include "door/run_error.h"
#include "fake_port.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zv {
namespace {

// Reads a shipped language source as raw bytes from the lang directory under ZV_SOURCE_DIR; a file
// that cannot be opened yields an empty string.
std::string ReadSource(const std::string& name) {
    std::ifstream f(std::string(ZV_SOURCE_DIR) + "/lang/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A compile failure is recorded as a non-fatal expectation with the source line and message, and
// the image is still returned so the calling test goes on.
LanguageImage ShippedImage(const std::string& name) {
    LanguageImage image;
    SourceError error;
    EXPECT_TRUE(CompileLanguageSource(ReadSource(name), image, error))
        << name << ":" << error.Line << ": " << error.Message;
    return image;
}

// A language whose string n is text(n).
template <class F> LanguageImage ImageOf(F text, std::string name = "Test") {
    // Strings is indexed from 1, so slot 0 is never written here; the hot keys are sixteen
    // upper-case letters, the form the source compiler demands.
    LanguageImage image;
    image.Name = std::move(name);
    image.HotKeys = "YNABCDEFGHIJKLMO";
    for (int n = 1; n <= kLanguageStrings; ++n)
        image.Strings[static_cast<std::size_t>(n)] = text(n);
    return image;
}

// Stores a 16-bit value low byte first at position at; for example 6000 (0x1770) becomes 0x70 then
// 0x17, and bits above 0xFFFF are lost.
void PutWord(std::string& file, std::size_t at, int value) {
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
// Offset entries are two bytes each from kLanguageOffsetsOffset, so string 1's entry is at that
// offset and string 6's ten bytes later.
void PutOffset(std::string& file, int n, int value) {
    PutWord(file, kLanguageOffsetsOffset + 2 * static_cast<std::size_t>(n - 1), value);
}

// Served to the language code through SetBoothCountSource; SetUp refills it with {7, 3}, which the
// place-holder test reads back as %A = 7 and %H = 3.
BoothCounts gCounts{};
BoothCounts TestCounts() {
    return gCounts;
}

class LanguageTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        port = &InstallFakePort();
        Door.DataPath = Dir();
        Caller.LocalMode = false;
        Caller.GraphicsMode = 1; // plain text: what reaches the caller is the message itself
        Caller.UserName = "John Smith";
        Cfg.BbsName = "The Hub";
        gCounts = {7, 3};
        // Removed again in TearDown so no later test reads this fixture's function.
        SetBoothCountSource(&TestCounts);
    }
    void TearDown() override {
        SetBoothCountSource(nullptr);
        DoorTest::TearDown();
    }
    void Install(const std::string& file, const LanguageImage& image) {
        WriteFile(file, EncodeLanguage(image));
    }
    // Loads and reports how the program ended (-1: it did not) and how long it waited.
    int Load(std::string_view name, bool personal, std::int64_t* waitedMs = nullptr) {
        std::int64_t before = platform::MonotonicMs();
        // ExitCodeOf gives -1 when the load returns normally; the clock is read around it so tests
        // can bound the pause a failing load makes before ending.
        int code = test::ExitCodeOf([&] { LoadLanguage(name, personal); });
        if (waitedMs) *waitedMs = platform::MonotonicMs() - before;
        return code;
    }

    FakePort* port = nullptr;
};

// ---- place-holders ---------------------------------------------------------------------------

TEST_F(LanguageTest, PlaceHoldersAndPerCentSigns) {
    struct Case {
        const char* Raw;
        const char* User;
        const char* Expected;
    };
    // Case i becomes string i + 1. The seven place-holder letters match in either case. A per-cent
    // sign before any other character is dropped, and scanning resumes at that character. For
    // example, "%%u" drops the first %, the second % and u then form %u, and the result is the
    // user name. A lone trailing % disappears.
    const Case cases[] = {
        {"%U, %H of %A booths are new", "John Smith", "John Smith, 3 of 7 booths are new"},
        {"%u %b %t %s %l %a %h", "John Smith", "John Smith Pets Fido The Hub Test 7 3"},
        {"100% sure", "John Smith", "100 sure"},
        {"%%u", "John Smith", "John Smith"},
        {"50%%", "John Smith", "50"},
        {"trailing%", "John Smith", "trailing"},
        {"%x%Q%1", "John Smith", "xQ1"},
        {"%", "John Smith", ""},
        // Inserted values are never scanned again: no endless expansion, no second fill-in.
        {"Hi %U!", "%U%U %H", "Hi %U%U %H!"},
        {"%U%%U", "%", "%%"},
    };
    LanguageImage image = ImageOf([&](int n) {
        return n <= static_cast<int>(std::size(cases)) ? std::string(cases[n - 1].Raw) : "";
    });
    Install("TEST.VDL", image);
    ASSERT_EQ(Load("TEST", false), -1);
    SetBoothParam("Pets");
    SetTextParam("Fido");
    // UserName changes per case after loading, so the name is read at expansion time, not copied
    // in at load.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Caller.UserName = cases[i].User;
        EXPECT_EQ(LangString(static_cast<int>(i) + 1), cases[i].Expected) << cases[i].Raw;
    }
    // Numbers outside 1..125 give an empty string rather than ending the program.
    EXPECT_EQ(LangString(0), "");
    EXPECT_EQ(LangString(126), "");
}

TEST_F(LanguageTest, InsertedTextsKeepTheirLimits) {
    LanguageImage image = ImageOf([](int n) {
        return n == 1   ? std::string("%B|%T")
               : n == 2 ? std::string(250, 'a') + "%T"
                        : std::string();
    });
    Install("TEST.VDL", image);
    ASSERT_EQ(Load("TEST", false), -1);
    SetBoothParam("A Booth Title Of Thirty Letters");
    SetTextParam(std::string(60, 'x'));
    // %B is cut to 20 characters and %T to 50 where they are inserted; string 2 has 250 'a' before
    // %T, so only 5 of the 60 x fit in the 255-byte result.
    EXPECT_EQ(LangString(1), "A Booth Title Of Thi|" + std::string(50, 'x'));
    // A result never grows beyond a ShortString.
    EXPECT_EQ(LangString(2), std::string(250, 'a') + std::string(5, 'x'));
    // Values set directly are cut where they are inserted too.
    Lang.BoothParam = std::string(40, 'b');
    EXPECT_EQ(LangString(1).substr(0, 21), std::string(20, 'b') + "|");
}

// ---- loading ---------------------------------------------------------------------------------

TEST_F(LanguageTest, WholeLoadHoldsEveryStringNameAndKeys) {
    // Each round overwrites LANG.VDL, and the whole load must replace every string of the previous
    // round, so no English text may remain when German is checked.
    for (const char* source : {"english.txt", "deutsch.txt"}) {
        LanguageImage image = ShippedImage(source);
        Install("LANG.VDL", image);
        ASSERT_EQ(Load("lang", false), -1) << source; // the name is matched in any case
        EXPECT_EQ(LanguageName(), image.Name);
        EXPECT_EQ(HotKeys(), image.HotKeys);
        for (int n = 1; n <= kLanguageStrings; ++n)
            EXPECT_EQ(Lang.String(n), image.Strings[static_cast<std::size_t>(n)])
                << source << " " << n;
    }
}

TEST_F(LanguageTest, PersonalLoadKeepsTheDefaultLogLines) {
    const LanguageImage english = ShippedImage("english.txt");
    const LanguageImage german = ShippedImage("deutsch.txt");
    Install("ENGLISH.VDL", english);
    Install("DEUTSCH.VDL", german);
    // Both ways round: the kept strings move towards the end of the text or towards its start.
    for (auto [def, own] : {std::pair{&english, &german}, std::pair{&german, &english}}) {
        // Clears what the previous round loaded, so each round starts from a default load alone.
        ResetLanguageState();
        ASSERT_EQ(Load(def == &english ? "ENGLISH" : "DEUTSCH", false), -1);
        ASSERT_EQ(Load(own == &english ? "ENGLISH" : "DEUTSCH", true), -1);
        // A personal load takes strings 1 to kPersonalLast - 1, the name and the hot keys from the
        // caller's language, leaves string kPersonalLast empty and keeps the default's strings
        // after it.
        for (int n = 1; n < kPersonalLast; ++n)
            EXPECT_EQ(Lang.String(n), own->Strings[static_cast<std::size_t>(n)]) << n;
        EXPECT_EQ(Lang.String(kPersonalLast), "");
        for (int n = kPersonalLast + 1; n <= kLanguageStrings; ++n)
            EXPECT_EQ(Lang.String(n), def->Strings[static_cast<std::size_t>(n)]) << n;
        // The text length is the start of the last string plus its length, so the default's kept
        // strings are packed after the personal ones in one text area.
        EXPECT_EQ(Lang.TextLength, Lang.Offsets[kLanguageStrings] + def->Strings[125].size());
        EXPECT_EQ(LanguageName(), own->Name);
        EXPECT_EQ(HotKeys(), own->HotKeys);
    }
}

TEST_F(LanguageTest, TextAreaIsReadUpTo5121Bytes) {
    // 124 strings of 41 bytes and one of 37: exactly 5121.
    LanguageImage full = ImageOf(
        [](int n) { return std::string(n == 125 ? 37 : 41, static_cast<char>('A' + n % 26)); });
    std::string file = EncodeLanguage(full);
    // The encoded file is the header followed by the text and nothing else, so a full text makes a
    // file of exactly header plus area size.
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kLanguageHeaderSize + kLanguageTextSize));
    WriteFile("FULL.VDL", file);
    ASSERT_EQ(Load("FULL", false), -1);
    EXPECT_EQ(Lang.TextLength, kLanguageTextSize);
    EXPECT_EQ(Lang.String(125), full.Strings[125]);

    // More text than the area holds: string 125 ends at 5121.
    WriteFile("LONG.VDL", file + std::string(300, '#'));
    // Bytes past the area are ignored: the text length stays at the area size and string 125 keeps
    // its 37 bytes.
    ASSERT_EQ(Load("LONG", false), -1);
    EXPECT_EQ(Lang.TextLength, kLanguageTextSize);
    EXPECT_EQ(Lang.String(125), full.Strings[125]);
}

TEST_F(LanguageTest, MissingFileShowsBothLinesWaitsAndEnds) {
    std::int64_t waited = 0;
    // A missing file sends both lines with the full path under DataPath, pauses about 2.2 seconds,
    // logs the caller's exit and ends with code 0.
    EXPECT_EQ(Load("KLINGON", false, &waited), 0);
    EXPECT_EQ(port->Sent, "Unable To Find " + Dir() +
                              "KLINGON.VDL!\r\nPlease run zavvote-lang to create the default "
                              "language file.");
    EXPECT_GE(waited, 2200);
    EXPECT_LT(waited, 2300);
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("John Smith exited ZAV-Vote."), std::string::npos);
}

// Both directories hold a real ENGLISH.VDL. A name that climbs out of DataPath through .. or is
// cut short at its embedded NUL would therefore find a file. Both names must still be reported as
// not found, with code 0.
TEST_F(LanguageTest, NamesThatLeaveTheDoorDirectoryAreNotFound) {
    // The caller's language name comes from the user file; it only ever names a file here.
    Install("ENGLISH.VDL", ShippedImage("english.txt"));
    std::filesystem::create_directory(Dir() + "door");
    Door.DataPath = Dir() + "door/";
    Install("door/ENGLISH.VDL", ShippedImage("english.txt"));
    for (std::string name : {std::string("../ENGLISH"), std::string("ENGLISH.VDL\0", 12)}) {
        port->Sent.clear();
        EXPECT_EQ(Load(name, true), 0);
        EXPECT_EQ(port->Sent.rfind("Unable To Find ", 0), 0u) << port->Sent;
    }
}

TEST_F(LanguageTest, ForeignOrDamagedFilesAreRefused) {
    const std::string good = EncodeLanguage(ImageOf([](int n) { return "s" + std::to_string(n); }));
    struct Case {
        const char* What;
        std::string File;
        const char* Shown;
    };
    // Each variant starts from the same valid file and breaks one thing.
    std::string v3 = good, order5 = good, backwards = good, pastEnd = good, last = good;
    // Byte 0 is set to a value the loader does not accept; this refusal shows the short message
    // without the file name.
    v3[0] = 3;
    PutOffset(order5, 6, 0); // string 5 would end before it starts
    // Entry n is where string n starts and string n - 1 ends, so entry 40 set to 2 makes string 39
    // end before its start.
    PutOffset(backwards, 40, 2);
    // Entry 125 is the end of string 124, and 6000 lies past the end of this short text.
    PutOffset(pastEnd, 125, 6000);
    last += std::string(400, 'z'); // string 125 now runs to the end of a longer text
    std::string longString = good;
    // Entries 6 to 125 become 300, 301 and so on, so string 5 reaches 300 and strings 6 to 124
    // hold one byte each; the 300 'q' bytes make the text long enough for these offsets.
    for (int n = 6; n <= 125; ++n)
        PutOffset(longString, n, 300 + (n - 6)); // string 5: ~290 bytes
    longString += std::string(300, 'q');
    const Case cases[] = {
        {"version", v3, "Invalid Language File!"},
        {"order", order5, "Invalid Language File BAD.VDL: offsets out of order at string 5!"},
        {"order", backwards, "Invalid Language File BAD.VDL: offsets out of order at string 39!"},
        {"end", pastEnd,
         "Invalid Language File BAD.VDL: string 124 runs past the end of the text!"},
        {"last", last, "Invalid Language File BAD.VDL: string 125 is longer than 255 bytes!"},
        {"long", longString, "Invalid Language File BAD.VDL: string 5 is longer than 255 bytes!"},
    };
    // Every refusal shows exactly its message, pauses about one second and ends with code 0.
    for (const Case& c : cases) {
        WriteFile("BAD.VDL", c.File);
        port->Sent.clear();
        std::int64_t waited = 0;
        EXPECT_EQ(Load("BAD", false, &waited), 0) << c.What;
        EXPECT_EQ(port->Sent, c.Shown) << c.What;
        EXPECT_GE(waited, 1000) << c.What;
        EXPECT_LT(waited, 1100) << c.What;
    }
}

TEST_F(LanguageTest, PersonalLanguageThatDoesNotFitBesideTheDefaultIsRefused) {
    // Default: log lines 104..125 of 200 bytes (4400); personal: 1..102 of 8 bytes (816).
    Install("BIG.VDL",
            ImageOf([](int n) { return std::string(n > kPersonalLast ? 200 : 1, 'd'); }));
    Install("OWN.VDL", ImageOf([](int n) { return std::string(n < kPersonalLast ? 8 : 0, 'o'); }));
    ASSERT_EQ(Load("BIG", false), -1);
    // The kept default strings take 4400 bytes and the personal ones 816, which is 5216 together
    // and more than the 5121-byte area.
    EXPECT_EQ(Load("OWN", true), 0);
    EXPECT_EQ(port->Sent, "Invalid Language File OWN.VDL: strings 1-102 do not fit beside the "
                          "default language's 104-125!");
    // One byte less per string fits.
    Install("OWN.VDL", ImageOf([](int n) { return std::string(n < kPersonalLast ? 7 : 0, 'o'); }));
    // At 7 bytes each the personal strings take 714, and 714 + 4400 = 5114 fits; the default is
    // loaded afresh first.
    ResetLanguageState();
    ASSERT_EQ(Load("BIG", false), -1);
    EXPECT_EQ(Load("OWN", true), -1);
    // String 125 comes from the default, since the personal file's string 125 is empty.
    EXPECT_EQ(Lang.String(125), std::string(200, 'd'));
}

TEST_F(LanguageTest, ShortHeaderIsARunTimeError) {
    // A file cut to 200 bytes, shorter than the header, gets no refusal message: the load ends
    // with runtime error #100, which is written to the log.
    WriteFile("SHORT.VDL", EncodeLanguage(ImageOf([](int) { return "x"; })).substr(0, 200));
    EXPECT_EQ(Load("SHORT", false), 0);
    EXPECT_NE(ReadFile("VADEVOZ.LOG").find("Runtime error #100 at "), std::string::npos);
}

// ---- sources and the tool --------------------------------------------------------------------

TEST(LanguageSource, ShippedLanguagesRoundTripAndFitTheirPlaces) {
    for (const char* source : {"english.txt", "deutsch.txt"}) {
        // Each source goes through image, file, decoded image, dumped source, image again and file
        // again, and the two files must be byte for byte the same.
        LanguageImage image = ShippedImage(source);
        std::string file = EncodeLanguage(image);
        LanguageImage decoded;
        ASSERT_EQ(DecodeLanguage(file, decoded, nullptr), LanguageLoad::Ok);
        LanguageImage again;
        SourceError error;
        ASSERT_TRUE(CompileLanguageSource(DumpLanguageSource(decoded), again, error))
            << error.Line << ": " << error.Message;
        EXPECT_EQ(EncodeLanguage(again), file) << source;
        // Each problem is its own failure, so every misfit in a shipped language shows in one run.
        for (const std::string& problem : CheckStringPlaces(image))
            ADD_FAILURE() << source << ": " << problem;
    }
}

TEST(LanguageSource, UnusedBytesAndControlCharactersSurviveARoundTrip) {
    // The explicit trailing \x00 is kept by sizeof - 1, which drops only the literal's terminator,
    // so the round trip also has to carry a NUL.
    static const char kControls[] = "\x1b[1;33m\"q\"\\\r\n\x01\x7f\xff\x00";
    LanguageImage image = ImageOf([](int n) {
        return n == 1 ? std::string(kControls, sizeof kControls - 1) : std::string("x");
    });
    // _cp turns the UTF-8 literal into CP437 bytes, and the dump must show them as UTF-8 again.
    image.Strings[2] = "╔═ Grüße ═╗"_cp;
    // Distinct unused bytes make any dropped or shifted byte change the encoded file.
    for (std::size_t i = 0; i < image.Unused.size(); ++i)
        image.Unused[i] = static_cast<std::uint8_t>(i * 11);
    std::string file = EncodeLanguage(image);
    LanguageImage decoded, again;
    ASSERT_EQ(DecodeLanguage(file, decoded, nullptr), LanguageLoad::Ok);
    SourceError error;
    std::string source = DumpLanguageSource(decoded);
    ASSERT_TRUE(CompileLanguageSource(source, again, error)) << error.Line << ": " << error.Message;
    EXPECT_EQ(EncodeLanguage(again), file);
    EXPECT_NE(source.find("2 \"╔═ Grüße ═╗\""), std::string::npos);
}

TEST(LanguageSource, BadSourcesAreRefusedWithTheirLine) {
    // A valid source to break one line at a time.
    std::string base = "name \"Test\"\nkeys YNABCDEFGHIJKLMO\n";
    for (int n = 1; n <= kLanguageStrings; ++n)
        base += std::to_string(n) + " \"s\"\n";
    auto replace = [&](int line, const std::string& text) {
        std::string out;
        std::istringstream in(base);
        std::string l;
        for (int i = 1; std::getline(in, l); ++i)
            out += (i == line ? text : l) + "\n";
        return out;
    };
    struct Case {
        std::string Source;
        int Line;
        const char* Message;
    };
    const Case cases[] = {
        {replace(9, "6 \"s\""), 9, "string 6 again (first on line 8)"},
        {replace(9, "# 7 left out"), 0, "string 7 is missing"},
        {replace(9, "7 \"" + std::string(256, 'x') + "\""), 9,
         "string 7 is 256 bytes; at most 255"},
        {replace(2, "keys YNABCDEFGHIJKLMo"), 2, "keys must be upper-case letters A-Z"},
        {replace(2, "keys YNABCDEFGHIJKLM"), 2, "keys needs exactly 16 letters"},
        {replace(1, "name \"Fifteen+ letters\""), 1, "the name is longer than 15 characters"},
        {replace(9, "7 \"Price: 5 €\""), 9, "character \"€\" has no CP437 code"},
        {replace(9, "7 \"tab\\q\""), 9, "unknown escape \\q"},
        {replace(9, "7 \"open"), 9, "the closing double quote is missing"},
        {replace(9, "7 bare"), 9, "expected a text in double quotes"},
        {replace(9, "126 \"s\""), 9, "string number 126 is not in 1..125"},
        {replace(9, "seven \"s\""), 9, "expected name, keys, unused or a string number"},
        {replace(1, "# no name"), 0, "the name line is missing"},
    };
    for (const Case& c : cases) {
        LanguageImage image;
        SourceError error;
        EXPECT_FALSE(CompileLanguageSource(c.Source, image, error)) << c.Message;
        EXPECT_EQ(error.Line, c.Line) << c.Message;
        EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
    }
    // Every string within 255 bytes, but too many of them for the text area.
    std::string big = "name \"Big\"\nkeys YNABCDEFGHIJKLMO\n";
    for (int n = 1; n <= kLanguageStrings; ++n)
        big += std::to_string(n) + " \"" + std::string(50, 'b') + "\"\n";
    LanguageImage image;
    SourceError error;
    EXPECT_FALSE(CompileLanguageSource(big, image, error));
    EXPECT_EQ(error.Line, 0);
    EXPECT_EQ(error.Message, "the strings need 6250 bytes; the text area holds 5121");
}

TEST(LanguageSource, PlaceCheckFindsStringsThatDoNotFit) {
    LanguageImage image = ShippedImage("english.txt");
    image.Strings[3] = "Vote On A Booth Of Your Choosing";           // a main menu field holds 24
    image.Strings[18] = "Please Be So Kind As To Press Any Key Now"; // 4 lines in a side box
    image.Strings[63] = "";
    image.Strings[91] = "Would You Like To Be Known As \"%T\" From Now On?";
    // Each of the four changed strings breaks one place, and the count of four shows the untouched
    // shipped strings raise nothing.
    auto problems = CheckStringPlaces(image);
    auto mentions = [&](const std::string& text) {
        for (const auto& p : problems)
            if (p.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("string 3 (main menu items 1-4): 32 columns, at most 24"));
    EXPECT_TRUE(mentions("string 18 (press-a-key prompt (also in 13-column side boxes)): 4 lines"));
    EXPECT_TRUE(mentions("string 63 (voting: vote recorded) is empty"));
    EXPECT_TRUE(mentions("string 91 (alias: use this name? (%T)): 75 columns, at most 66"));
    EXPECT_EQ(problems.size(), 4u);
}

} // namespace
} // namespace zv
