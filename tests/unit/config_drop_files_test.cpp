// Drop files: both layouts on files real BBS packages wrote, the reading rules on small
// hand-made files, the search for the files, ProperCase, and the error box.

#include "config/door32.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zv {
namespace {

// What ExpectCaller compares against the global Caller after one read.
struct Expect {
    int ComPort;
    bool LocalMode;
    int BaudRate;
    std::string UserName;
    int SecurityLevel;
    int TimeLeft;
    int GraphicsMode;
};

// Reads the fixture byte for byte, so mixed or missing line ends reach the reader as written. A
// missing file fails the EXPECT and yields an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream f(std::string(ZV_FIXTURES_DIR) + "/dropfiles/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Every field is tagged with the case label, so a failing fixture is named in the output.
void ExpectCaller(const Expect& e, const std::string& what) {
    EXPECT_EQ(Caller.ComPort, e.ComPort) << what;
    EXPECT_EQ(Caller.LocalMode, e.LocalMode) << what;
    EXPECT_EQ(Caller.BaudRate, e.BaudRate) << what;
    EXPECT_EQ(Caller.UserName, e.UserName) << what;
    EXPECT_EQ(Caller.SecurityLevel, e.SecurityLevel) << what;
    EXPECT_EQ(Caller.TimeLeft, e.TimeLeft) << what;
    EXPECT_EQ(Caller.GraphicsMode, e.GraphicsMode) << what;
}

// Twenty DOOR.SYS lines with the used ones given and the others filled in plausibly.
std::string DoorSys(const std::string& port, const std::string& baud, const std::string& name,
                    const std::string& security, const std::string& minutes,
                    const std::string& graphics, const std::string& eol = "\r\n") {
    const std::vector<std::string> lines = {
        port,     baud, "8",        "1",           baud,       "Y",        "N",
        "Y",      "Y",  name,       "Springfield", "555-0100", "555-0101", "SECRET",
        security, "42", "05/31/26", "3600",        minutes,    graphics};
    std::string out;
    for (const auto& l : lines)
        out += l + eol;
    return out;
}

std::string DorInfo(const std::string& port, const std::string& rate, const std::string& first,
                    const std::string& last, const std::string& graphics,
                    const std::string& security, const std::string& minutes) {
    const std::vector<std::string> lines = {"Test BBS", "SAM",   "SYSOP", port,   rate,
                                            "0",        first,   last,    "Here", graphics,
                                            security,   minutes, "-1"};
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// Gives the drop-file tests DoorTest's per-test setup and file helpers.
class DropFileTest : public test::DoorTest {};

// Names in a drop file written in UTF-8 are stored in CP437 where the letters exist there ("?"
// where not); names already in CP437 (or not valid UTF-8) are kept as they are. Every layout.
TEST_F(DropFileTest, NamesInUtf8AreReadAsUtf8AndStoredInCp437) {
    // First and Last are split so that DORINFO gets them on separate lines, while DOOR.SYS and
    // DOOR32.SYS get them joined by a blank.
    struct Case {
        std::string First, Last; // as the BBS wrote them
        std::string Stored;      // CP437
    };
    const Case cases[] = {
        {"José", "Müller", std::string("José Müller"_cp)},
        {"Ñandú", "Øre", std::string("Ñandú ?re"_cp)},           // no Ø in CP437
        {"Jos\x82", "M\x81ller", std::string("José Müller"_cp)}, // CP437 already
        {"Bad\xc3(", "Byte\xe9", "Bad\xc3( Byte\xe9"},           // not UTF-8: taken as CP437
        {"Emoji", "\xf0\x9f\x98\x80", "Emoji ?"},
    };
    // All three readers run on the same names without a reset between them, since each read must
    // set UserName again on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        ReadDoorSys(DoorSys("COM1:", "2400", c.First + " " + c.Last, "10", "20", "GR"));
        EXPECT_EQ(Caller.UserName, c.Stored);
        ReadDorInfo(DorInfo("COM1", "2400 BAUD", c.First, c.Last, "1", "10", "20"));
        EXPECT_EQ(Caller.UserName, c.Stored);
        ReadDoor32Sys("2\r\n-1\r\n38400\r\nBBS\r\n7\r\n" + c.First + " " + c.Last +
                      "\r\nx\r\n30\r\n40\r\n1\r\n1\r\n");
        EXPECT_EQ(Caller.UserName, c.Stored);
    }
}

// The valid set includes the empty string and U+FFFD. The rejects are a lone continuation byte, a
// truncated lead byte, overlong two- and three-byte forms, an encoded surrogate, values past
// U+10FFFF (F4 90 and the F5 lead), a bad continuation byte, and a cut-short three-byte character.
TEST(Utf8Test, OnlyWellFormedUtf8IsValid) {
    for (const char* good :
         {"", "plain", "\xc3\xa9", "\xe2\x94\x80", "\xf0\x9f\x98\x80", "\xef\xbf\xbd"})
        EXPECT_TRUE(IsValidUtf8(good)) << good;
    for (const char* bad : {"\x82", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                            "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xc3\x28", "\xe2\x94"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

// Each fixture is read from the defaults, so a field the file leaves unset shows up as a mismatch.
TEST_F(DropFileTest, DoorSysAsBbsPackagesWriteIt) {
    const std::vector<std::pair<std::string, Expect>> cases = {
        {"cycon-odyssey_1994_DOOR.SYS", {0, true, 0, "Corporal Clegg", 255, 32756, 3}},
        {"mystic-windows_demoscene_DOOR.SYS", {1, false, 38400, "Dexter Cellfish", 255, 999, 3}},
        {"space-ace_mixed-eol_DOOR.SYS", {0, true, 38400, "Bean Zilla", 99, 452, 3}},
        // "COM4" without its colon still names port 4.
        {"roo_1995_short31_DOOR.SYS", {4, false, 19200, "Frank Boyd", 9, 998, 3}},
        {"handwritten/enigma_DOOR.SYS", {1, false, 57600, "Jane Doe", 30, 256, 3}},
        {"handwritten/synchronet_DOOR.SYS", {1, false, 38400, "Sparrow", 50, 60, 3}},
        {"handwritten/synchronet_GAP31_DOOR.SYS", {1, false, 38400, "Sparrow", 50, 60, 3}},
        {"handwritten/wwiv-linux_door.sys", {1, false, 38400, "Jane Doe", 30, 59, 3}},
    };
    for (const auto& [file, expect] : cases) {
        test::ResetAllState();
        ReadDoorSys(Fixture(file));
        ExpectCaller(expect, file);
    }
}

// The Enigma fixture is the one whose graphics line maps to 4; the others give 3.
TEST_F(DropFileTest, DorInfoAsBbsPackagesWriteIt) {
    const std::vector<std::pair<std::string, Expect>> cases = {
        {"renegade_DORINFO1.DEF", {0, true, 0, "Lee Palmer", 255, 32762, 3}},
        {"jezebel_DORINFO1.DEF", {2, false, 38400, "Jason Kessler", 10, 60, 3}},
        {"sonic-bbs_dorinfo1.def", {2, false, 2400, "Anubis", 0, 19, 3}},
        {"doc-samples/remoteaccess-doc_example_DORINFO1.DEF",
         {1, false, 19200, "John Parlin", 100, 60, 3}},
        // A rate written without "BAUD" is still the rate.
        {"handwritten/enigma_DORINFO1.DEF", {1, false, 57600, "Sparrow Sparrow", 30, 546, 4}},
        {"handwritten/synchronet_DORINFO1.DEF", {1, false, 38400, "Sparrow", 50, 60, 3}},
        {"handwritten/wwiv-linux_dorinfo1.def", {1, false, 38400, "Sparrow", 30, 59, 3}},
    };
    for (const auto& [file, expect] : cases) {
        test::ResetAllState();
        ReadDorInfo(Fixture(file));
        ExpectCaller(expect, file);
    }
}

// Worked rules. "GR" gives 3, while "gr" and "GR " give 1, so the match is exact and
// case-sensitive; "RIP" gives 5. Security "20 " gives 0 but minutes " 45" gives 45: leading blanks
// are allowed and trailing ones are not. Security -1 becomes 65535, the low 16 bits. A
// 300-character name is cut to 30 without shifting later lines. An empty file, or "C", leaves the
// port at 0 and the run local. Ctrl-Z ends reading, so the "3" after it never counts. NUL, 0xFF
// and ESC bytes are kept; only case changes, so B after NUL and J after 2 are lowered.
TEST_F(DropFileTest, DoorSysLineRules) {
    const std::string longName(300, 'x');
    const std::vector<std::pair<std::string, Expect>> cases = {
        {DoorSys("COM2:", "2400", "JOHN SMITH", "20", "45", "gr"),
         {2, false, 2400, "John Smith", 20, 45, 1}},
        {DoorSys("COM2:", "2400", "a", "20", "45", "RIP"), {2, false, 2400, "A", 20, 45, 5}},
        {DoorSys("COM2:", "2400", "a", "20", "45", "GR "), {2, false, 2400, "A", 20, 45, 1}},
        {DoorSys("COM2:", "2400", "a", "20 ", " 45", "GR"), {2, false, 2400, "A", 0, 45, 3}},
        // More minutes than 16 bits hold are clamped, not wrapped into a negative time.
        {DoorSys("COM0:", "x", "a", "-1", "99999", "NG"), {0, true, 0, "A", 65535, 32767, 1}},
        {DoorSys("COM3:", "9600", "a", "1", "2", "GR", "\n"), {3, false, 9600, "A", 1, 2, 3}},
        {DoorSys("COM3:", "9600", "a", "1", "2", "GR", "\r"), {3, false, 9600, "A", 1, 2, 3}},
        // A line of 300 characters is cut, and the next line is still the next line.
        {DoorSys("COM1:", "300", longName, "5", "6", "GR"),
         {1, false, 300, "X" + std::string(29, 'x'), 5, 6, 3}},
        {"", {0, true, 0, "", 0, 0, 1}},
        {"COM1:\r\n1200", {1, false, 1200, "", 0, 0, 1}},
        {"COM1:", {1, false, 0, "", 0, 0, 1}},
        {"C", {0, true, 0, "", 0, 0, 1}},
        // Ctrl-Z ends a DOS text file.
        {"COM1:\r\n1200\r\n\x1A"
         "3\r\n",
         {1, false, 1200, "", 0, 0, 1}},
        {DoorSys("COM1:", "300", std::string("A\0B\xFF\x1B[2J", 8), "5", "6", "GR"),
         {1, false, 300, std::string("A\0b\xFF\x1B[2j", 8), 5, 6, 3}},
    };
    // n numbers the cases for the failure label, since the file text itself is too long to print.
    int n = 0;
    for (const auto& [text, expect] : cases) {
        test::ResetAllState();
        ReadDoorSys(text);
        ExpectCaller(expect, "case " + std::to_string(n++));
    }
}

TEST_F(DropFileTest, DorInfoLineRules) {
    const std::vector<std::pair<std::string, Expect>> cases = {
        {DorInfo("COM2", "2400 BAUD,N,8,1", "mARY", "o'BRIEN", "1", "20", "45"),
         {2, false, 2400, "Mary O'brien", 20, 45, 3}},
        {DorInfo("COM2", " 19200 BAUD", "a", "b", " 0 ", " 20  ", " 45 "),
         {2, false, 19200, "A B", 20, 45, 2}},
        {DorInfo("COM1", "9600 baud-r", "a", "", "2", "20", "45"),
         {1, false, 9600, "A", 20, 45, 4}},
        {DorInfo("COM1", "LOCAL", "a", "b", "1", "20", "45"), {1, true, 0, "A B", 20, 45, 3}},
        {DorInfo("COM1", "LOCAL BAUD", "a", "b", "1", "20", "45"), {1, true, 0, "A B", 20, 45, 3}},
        {DorInfo("COM1", "BAUD 2400", "a", "b", "1", "20", "45"), {1, true, 0, "A B", 20, 45, 3}},
        {DorInfo("COM0", "2400 BAUD", "a", "b", "1", "20", "45"),
         {0, true, 2400, "A B", 20, 45, 3}},
        {DorInfo("COMX", "2400 BAUD", "a", "b", "1", "20", "45"),
         {0, true, 2400, "A B", 20, 45, 3}},
        {DorInfo("CO", "2400 BAUD", "a", "b", "x", "y", "z"), {0, true, 2400, "A B", 0, 0, 2}},
        {DorInfo("COM1", "2400 BAUD", "  jo  ", "   ", "1", "20", "45"),
         {1, false, 2400, "  Jo", 20, 45, 3}},
        {"", {0, true, 0, "", 0, 0, 2}},
        {"a\nb\nc\nCOM3\n1200 BAUD\n0\nann\nlee", {3, false, 1200, "Ann Lee", 0, 0, 2}},
    };
    int n = 0;
    for (const auto& [text, expect] : cases) {
        test::ResetAllState();
        ReadDorInfo(text);
        ExpectCaller(expect, "case " + std::to_string(n++));
    }
}

// A level already in Caller, as a /S would leave it, survives both readers even though each file
// says 90.
TEST_F(DropFileTest, SecurityFromTheCommandLineIsKept) {
    Caller.SecurityLevel = 7;
    ReadDoorSys(DoorSys("COM1:", "300", "a", "90", "6", "GR"));
    EXPECT_EQ(Caller.SecurityLevel, 7);
    Caller.SecurityLevel = 7;
    ReadDorInfo(DorInfo("COM1", "300 BAUD", "a", "b", "1", "90", "6"));
    EXPECT_EQ(Caller.SecurityLevel, 7);
}

// Only the first letter of the text, and a letter after a blank or hyphen, is raised; every other
// letter is lowered. So an apostrophe, a digit or a tab starts no word ("O'brien", "1st",
// "Mc\tdonald"). Bytes above 127 are not changed, and they start no word either: the L after \x99
// is lowered.
TEST(ProperCaseTest, NamesComeOutInProperCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"JOHN SMITH-JONES", "John Smith-Jones"},
        {"mARY o'BRIEN", "Mary O'brien"},
        {"", ""},
        {"x", "X"},
        {"  lead", "  Lead"},
        {"a-b c--d", "A-B C--D"},
        {"1ST PLACE", "1st Place"},
        {"\x8E\x99LE \x84x", "\x8E\x99le \x84x"}, // CP437 letters stay as they are
        {"MC\tDONALD", "Mc\tdonald"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ProperCase(in), out) << in;
}

// args_ keeps the argument strings alive for the rest of the test, so the pointers passed on point
// into storage that is not freed when Args returns.
class ReadDropFileTest : public test::DoorTest {
  protected:
    void Args(std::vector<std::string> args) {
        args_ = std::move(args);
        std::vector<const char*> argv{"zavvote"};
        for (const auto& a : args_)
            argv.push_back(a.c_str());
        StoreProgramArguments(static_cast<int>(argv.size()), argv.data());
    }
    std::vector<std::string> args_;
};

// DOOR.SYS is present, yet a local run ignores it. A plain number read as the node only counts
// before /L: "3" then /L gives node 3, while /L then "3" leaves 1. Node 0 leaves the default 1,
// and 260 keeps its low bits, 260 & 0xFF = 4. The caller becomes the sysop name with 120 minutes,
// graphics 3 and port 0.
TEST_F(ReadDropFileTest, LocalModeReadsNoFile) {
    WriteFile("DOOR.SYS", DoorSys("COM1:", "2400", "SOMEONE", "10", "20", "GR"));
    struct Case {
        std::vector<std::string> Args;
        int Node;
    };
    for (const Case& c : {Case{{"3", "/L"}, 3}, Case{{"/L", "3"}, 1}, Case{{"0", "/L"}, 1},
                          Case{{"260", "/L"}, 4}}) {
        test::ResetAllState();
        Args(c.Args);
        Cfg.SysopName = "Ann Sysop";
        Caller.LocalMode = true;
        ReadDropFile();
        EXPECT_EQ(Caller.NodeNumber, c.Node) << c.Args[0];
        ExpectCaller({0, true, 0, "Ann Sysop", 0, 120, 3}, "local");
    }
}

// Declared here because the unreadable-file test uses Cols before its definition further down.
std::string Cols(int row, int a, int b);

// Sets a file's modification time to `age` seconds before a fixed moment.
void WrittenAgo(const std::string& path, int age) {
    // The base is static, so every file in the run is aged from the same moment. It is taken an
    // hour back so that even an age of 0 is in the past.
    static const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(path, base - std::chrono::seconds(age));
}

// Both files are dated the same second. door.sys is found in lower case and read first, and its
// 1440 minutes come out as 999. The screen shows only the opening line, with no "not found" line
// under it, and the note names the file as it was spelled on disk.
TEST_F(ReadDropFileTest, DoorSysComesFirstAmongFilesWrittenAtOnceAndNamesAreFoundInAnyCase) {
    std::filesystem::create_directory(PathOf("node1"));
    WriteFile("node1/door.sys", DoorSys("COM1:", "2400", "FIRST", "10", "1440", "GR"));
    WriteFile("node1/DORINFO1.DEF", DorInfo("COM2", "300 BAUD", "SECOND", "", "1", "9", "9"));
    for (const char* name : {"node1/door.sys", "node1/DORINFO1.DEF"})
        WrittenAgo(PathOf(name), 0);
    Cfg.DropFilePath = PathOf("node1/");
    ReadDropFile();
    ExpectCaller({1, false, 2400, "First", 10, 999, 3}, "door.sys");
    EXPECT_EQ(Screen().RowText(1).find("Opening DOOR.SYS..."), 0u);
    EXPECT_EQ(Screen().RowText(2).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(IgnoredDropFilesNote(),
              "Drop file door.sys read; other drop files ignored: DORINFO1.DEF.");
}

// A BBS that keeps one drop directory for all its doors leaves the drop file of a door that
// ended badly behind: only the file written last describes this caller, whatever its kind.
TEST_F(ReadDropFileTest, TheNewestDropFileDecidesAndNothingOfTheOthersIsUsed) {
    // Caller is the outcome expected when this kind is the newest.
    struct Kind {
        const char* Name;
        std::string Text;
        Expect Caller;
    };
    const Kind kinds[] = {
        {"DOOR.SYS",
         DoorSys("COM1:", "2400", "DOOR SYS", "255", "60", "GR"),
         {1, false, 2400, "Door Sys", 255, 60, 3}},
        {"dorinfo1.def",
         DorInfo("COM2", "9600 BAUD", "DOR", "INFO", "1", "200", "50"),
         {2, false, 9600, "Dor Info", 200, 50, 3}},
        {"door32.sys",
         "2\r\n-1\r\n38400\r\nBBS\r\n7\r\nDOOR THIRTYTWO\r\nDT\r\n30\r\n40\r\n1\r\n1\r\n",
         {1, false, 38400, "Door Thirtytwo", 30, 40, 3}},
    };
    // Sorting first lets next_permutation visit all six orders. The ages are far more than two
    // seconds apart, so the youngest file always forms a set on its own.
    int ages[] = {10, 200, 3000};
    std::sort(std::begin(ages), std::end(ages));
    do {
        StartFreshDoor();
        for (std::size_t i = 0; i < 3; ++i) {
            WriteFile(kinds[i].Name, kinds[i].Text);
            WrittenAgo(PathOf(kinds[i].Name), ages[i]);
        }
        // The newest file is the one with the smallest age.
        const std::size_t newest =
            static_cast<std::size_t>(std::min_element(std::begin(ages), std::end(ages)) - ages);
        std::string order =
            std::to_string(ages[0]) + "/" + std::to_string(ages[1]) + "/" + std::to_string(ages[2]);
        ReadDropFile();
        ExpectCaller(kinds[newest].Caller, order);
        std::vector<std::string> ignored;
        for (std::size_t i = 0; i < 3; ++i)
            if (i != newest) ignored.push_back(kinds[i].Name);
        // The order of the ignored names is not part of the rule, so both lists are sorted before
        // comparing.
        std::vector<std::string> got = DropFilesIgnored();
        std::sort(got.begin(), got.end());
        std::sort(ignored.begin(), ignored.end());
        EXPECT_EQ(got, ignored) << order;
        EXPECT_EQ(IgnoredDropFilesNote().find("Drop file " + std::string(kinds[newest].Name) +
                                              " read; other drop files ignored: "),
                  0u)
            << order;
    } while (std::next_permutation(std::begin(ages), std::end(ages)));
}

// A BBS that writes every kind for each door writes them one after another: files written
// within two seconds of each other are one set, read in the classic order.
TEST_F(ReadDropFileTest, FilesWrittenTogetherKeepTheClassicOrder) {
    // Worked ages in seconds: 1/0 and 0/1 fall within the two-second window, so DOOR.SYS wins by
    // the classic order even when it is the older file. 3/0 puts DOOR32.SYS three seconds ahead,
    // so it is read alone. 0/3 makes DOOR.SYS the newest.
    struct Case {
        int DoorSysAge, Door32Age;
        const char* Read;
    };
    for (const Case& c : {Case{1, 0, "DOOR.SYS"}, Case{0, 1, "DOOR.SYS"}, Case{3, 0, "DOOR32.SYS"},
                          Case{0, 3, "DOOR.SYS"}}) {
        StartFreshDoor();
        WriteFile("DOOR.SYS", DoorSys("COM1:", "2400", "DOOR SYS", "30", "60", "GR"));
        WriteFile("DOOR32.SYS", "0\r\n-1\r\n38400\r\nBBS\r\n7\r\nDOOR THIRTYTWO\r\nDT\r\n"
                                "30\r\n40\r\n1\r\n1\r\n");
        WrittenAgo(PathOf("DOOR.SYS"), c.DoorSysAge);
        WrittenAgo(PathOf("DOOR32.SYS"), c.Door32Age);
        ReadDropFile();
        const std::string read = c.Read;
        EXPECT_EQ(Caller.UserName, read == "DOOR.SYS" ? "Door Sys" : "Door Thirtytwo")
            << c.DoorSysAge << " " << c.Door32Age;
        EXPECT_EQ(DropFilesIgnored(),
                  std::vector<std::string>{read == "DOOR.SYS" ? "DOOR32.SYS" : "DOOR.SYS"});
    }
}

// On a file system that tells case apart, both spellings exist. The one written a day earlier is
// ignored, and the one written a second ago is read.
TEST_F(ReadDropFileTest, TwoSpellingsOfOneNameAreTwoDropFiles) {
    WriteFile("DOOR.SYS", DoorSys("COM1:", "2400", "STALE SYSOP", "255", "60", "GR"));
    WriteFile("door.sys", DoorSys("COM1:", "2400", "FRESH CALLER", "30", "60", "GR"));
    WrittenAgo(PathOf("DOOR.SYS"), 86400);
    WrittenAgo(PathOf("door.sys"), 1);
    ReadDropFile();
    ExpectCaller({1, false, 2400, "Fresh Caller", 30, 60, 3}, "door.sys");
    EXPECT_EQ(DropFilesIgnored(), std::vector<std::string>{"DOOR.SYS"});
}

// The newest file cannot be read: an older one never stands in for it.
TEST_F(ReadDropFileTest, AnUnreadableNewestFileEndsTheSessionInsteadOfAnOlderOne) {
    // FOSSIL mode keeps the console headless here as well, as the error-box test explains.
    Cfg.UseFossil = true;
    WriteFile("DORINFO1.DEF", DorInfo("COM2", "9600 BAUD", "MALLORY", "STALE", "1", "255", "50"));
    WriteFile("DOOR32.SYS", "2\r\n-1\r\n38400\r\nBBS\r\n7\r\nFRESH\r\nF\r\n30\r\n40\r\n1\r\n1\r\n");
    WrittenAgo(PathOf("DORINFO1.DEF"), 3600);
    WrittenAgo(PathOf("DOOR32.SYS"), 1);
    std::filesystem::permissions(PathOf("DOOR32.SYS"), std::filesystem::perms::none);
    // When permissions do not stop this user from reading, the case cannot be built, so it is
    // skipped.
    if (std::ifstream(PathOf("DOOR32.SYS")).good()) GTEST_SKIP() << "this user reads every file";
    // The session ends through the error box; the hour-old DORINFO1.DEF must leave no trace in
    // Caller.
    EXPECT_EQ(test::ExitCodeOf([] { ReadDropFile(); }), 0);
    EXPECT_NE(Caller.UserName, "Mallory Stale");
    EXPECT_NE(Caller.SecurityLevel, 255);
    EXPECT_EQ(Cols(4, 31, 49), "No drop file found!");
}

// DOOR.SYS exists only as a directory and must be passed over, and DORINFO2.DEF belongs to another
// node. Node 0 reads DORINFO0.DEF and is then set to 1. The file name is matched in any case, as
// "Dorinfo255.Def" shows. Minutes of -5 come through unchanged.
TEST_F(ReadDropFileTest, DorInfoOfTheNodeWhenDoorSysIsMissing) {
    struct Case {
        int Node;
        const char* File;
        int NodeAfter;
    };
    for (const Case& c : {Case{1, "dorinfo1.def", 1}, Case{0, "DORINFO0.DEF", 1},
                          Case{10, "DORINFO10.DEF", 10}, Case{255, "Dorinfo255.Def", 255}}) {
        test::ResetAllState();
        for (const auto& e : std::filesystem::directory_iterator(Dir()))
            std::filesystem::remove_all(e.path());
        std::filesystem::create_directory(PathOf("DOOR.SYS")); // a directory is no drop file
        WriteFile("DORINFO2.DEF", DorInfo("COM3", "1 BAUD", "WRONG", "NODE", "1", "9", "9"));
        WriteFile(c.File, DorInfo("COM2", "9600 BAUD", "JOE", "BLOW", "1", "40", "-5"));
        Caller.NodeNumber = static_cast<std::uint8_t>(c.Node);
        EXPECT_EQ(test::ExitCodeOf([] { ReadDropFile(); }), -1) << c.File;
        ExpectCaller({2, false, 9600, "Joe Blow", 40, -5, 3}, c.File);
        EXPECT_EQ(Caller.NodeNumber, c.NodeAfter);
        EXPECT_EQ(Screen().RowText(1).find("Opening DOOR.SYS..."), 0u);
        EXPECT_EQ(Screen().RowText(2).find("DOOR.SYS not found."), 0u);
    }
}

// Row text of columns a..b (1-based, inclusive).
std::string Cols(int row, int a, int b) {
    // Worked example: columns 25..55 become substr(24, 31).
    return Screen().RowText(row).substr(static_cast<std::size_t>(a - 1),
                                        static_cast<std::size_t>(b - a + 1));
}

// Three bells sound, and the waits add up to 120 + 120 + 200 + 1500 = 1940 ms, checked to within 1
// ms. The box spans columns 25..55 on rows 2..6. The 19-character message fills columns 31..49:
// the inner width of 29 leaves 5 blanks on each side. The frame is red, the title word in columns
// 29..34 is white, and the message is yellow. The cursor ends on row 7, below the box.
TEST_F(ReadDropFileTest, NoDropFileDrawsTheErrorBoxAndEnds) {
    Cfg.UseFossil = true; // the console stays headless: no terminal is taken over by the test
    const std::int64_t before = platform::MonotonicMs();
    const std::uint64_t bells = Screen().Bells();
    EXPECT_EQ(test::ExitCodeOf([] { ReadDropFile(); }), 0);
    EXPECT_EQ(Screen().Bells(), bells + 3);
    EXPECT_NEAR(platform::MonotonicMs() - before, 120 + 120 + 200 + 1500, 1);

    EXPECT_EQ(Cols(2, 25, 55), "┌─┤ Error ├───────────────────┐"_cp);
    EXPECT_EQ(Cols(4, 25, 55), "│     No drop file found!     │"_cp);
    EXPECT_EQ(Cols(6, 25, 55), "└─────────────────────────────┘"_cp);
    for (int row : {3, 5})
        EXPECT_EQ(Cols(row, 25, 55), "│                             │"_cp);
    for (int row : {1, 7})
        EXPECT_EQ(Screen().RowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(Screen().RowText(2).substr(0, 24), std::string(24, ' '));
    EXPECT_EQ(Screen().RowText(2).substr(55), std::string(25, ' '));

    const std::uint8_t red = 4, white = 15, yellow = 14;
    EXPECT_EQ(Screen().At(25, 2).Attr, red);
    EXPECT_EQ(Screen().At(28, 2).Attr, red);
    for (int col = 29; col <= 34; ++col)
        EXPECT_EQ(Screen().At(col, 2).Attr, white) << col;
    EXPECT_EQ(Screen().At(35, 2).Attr, red);
    EXPECT_EQ(Screen().At(55, 2).Attr, red);
    EXPECT_EQ(Screen().At(55, 3).Attr, red);
    for (int col = 31; col <= 49; ++col)
        EXPECT_EQ(Screen().At(col, 4).Attr, yellow) << col;
    EXPECT_EQ(Screen().At(25, 6).Attr, red);
    EXPECT_EQ(Screen().At(55, 6).Attr, red);
    EXPECT_EQ(Screen().CursorY(), 7);
}

// Worked sizes: the box is the message length plus 12 wide, its left edge is (80 − width) / 2 + 1,
// and the text starts 6 columns in. "Hi" gives width 14, columns 34..47, text at 40. Thirty
// characters give width 42, columns 20..61, text at 26. Sixty-eight characters give the full 80
// columns, text at 7.
TEST_F(ReadDropFileTest, ErrorBoxFitsOtherMessages) {
    struct Case {
        std::string Message;
        int Left, Right, Text;
    };
    for (const Case& c : {Case{"Hi", 34, 47, 40}, Case{std::string(30, 'm'), 20, 61, 26},
                          Case{std::string(68, 'w'), 1, 80, 7}}) {
        test::ResetAllState();
        Cfg.UseFossil = true;
        EXPECT_EQ(test::ExitCodeOf([&] { ShowErrorBox(c.Message); }), 0);
        EXPECT_EQ(Screen().At(c.Left, 2).Ch, static_cast<std::uint8_t>("┌"_cp[0])) << c.Message;
        EXPECT_EQ(Screen().At(c.Right, 2).Ch, static_cast<std::uint8_t>("┐"_cp[0])) << c.Message;
        EXPECT_EQ(Screen().At(c.Right - 1, 2).Ch, static_cast<std::uint8_t>("─"_cp[0]))
            << c.Message;
        EXPECT_EQ(Screen().At(c.Right, 4).Ch, static_cast<std::uint8_t>("│"_cp[0])) << c.Message;
        EXPECT_EQ(Screen().At(c.Left, 6).Ch, static_cast<std::uint8_t>("└"_cp[0])) << c.Message;
        EXPECT_EQ(Screen().At(c.Right, 6).Ch, static_cast<std::uint8_t>("┘"_cp[0])) << c.Message;
        EXPECT_EQ(Cols(4, c.Text, c.Text + static_cast<int>(c.Message.size()) - 1), c.Message);
    }
}

} // namespace
} // namespace zv
