// DOOR32.SYS: the reader on files as BBS packages write them, the comm type and handle rules
// (0/-1 is the standard streams, not a local run; a wrong handle is no handle), the field
// mapping, and its place in the drop-file search.

#include "config/door32.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zv {
namespace {

// The file is read whole and in binary, so CR LF pairs and a missing final line end reach the
// reader unchanged. A missing fixture fails the EXPECT but returns an empty string, so the case
// still runs and reports its other mismatches.
std::string Fixture(const std::string& name) {
    std::ifstream f(std::string(ZV_FIXTURES_DIR) + "/dropfiles/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Builds the eleven DOOR32.SYS lines in file order: comm type, handle, a baud of 38400, BBS name,
// a fixed fifth line, user name, alias, security, minutes, emulation and node. The defaults fill
// whatever a case does not vary. eol lets a case write LF-only files.
std::string Door32File(const std::string& type, const std::string& handle,
                       const std::string& name = "Jane Doe", const std::string& security = "30",
                       const std::string& minutes = "60", const std::string& emulation = "1",
                       const std::string& node = "1", const std::string& eol = "\r\n") {
    std::string out;
    for (const std::string& l :
         {type, handle, std::string("38400"), std::string("Test BBS"), std::string("7"), name,
          std::string("Sparrow"), security, minutes, emulation, node})
        out += l + eol;
    return out;
}

// One reader outcome; Handle is compared with Door32.Handle, and the other fields with Caller.
struct Expect {
    bool LocalMode;
    bool OnLink;
    int Handle;
    int BaudRate;
    std::string UserName;
    int SecurityLevel;
    int TimeLeft;
    int GraphicsMode;
    int Node;
};

// Besides the fields, this also requires ComPort to be 0 exactly when the caller is local, so a
// file that makes the run local must leave the port at 0, and the reverse.
void ExpectRead(const Expect& e, const std::string& what) {
    EXPECT_TRUE(Door32.Read) << what;
    EXPECT_EQ(Caller.LocalMode, e.LocalMode) << what;
    EXPECT_EQ(Caller.ComPort == 0, e.LocalMode) << what;
    EXPECT_EQ(Door32.OnLink, e.OnLink) << what;
    EXPECT_EQ(Door32.Handle, e.Handle) << what;
    EXPECT_EQ(Caller.BaudRate, e.BaudRate) << what;
    EXPECT_EQ(Caller.UserName, e.UserName) << what;
    EXPECT_EQ(Caller.SecurityLevel, e.SecurityLevel) << what;
    EXPECT_EQ(Caller.TimeLeft, e.TimeLeft) << what;
    EXPECT_EQ(Caller.GraphicsMode, e.GraphicsMode) << what;
    EXPECT_EQ(Caller.NodeNumber, e.Node) << what;
}

// Each fixture is read after ResetAllState, because the reader writes the globals Caller and
// Door32 and a value left over from the previous file could hide a field this file failed to set.
TEST(Door32Reader, FilesAsBbsPackagesWriteThem) {
    struct Case {
        const char* File;
        Expect E;
    };
    const Case cases[] = {
        // Synchronet, telnet socket 1234, CR LF.
        {"handwritten/synchronet_DOOR32.SYS", {false, true, 1234, 38400, "Jane Doe", 50, 60, 3, 1}},
        // ENiGMA½ with stdio: telnet type, handle -1 = the standard streams.
        {"handwritten/enigma_door32.sys", {false, true, -1, 115200, "Jane Doe", 30, 546, 3, 1}},
        // WWIV on Linux: comm type 0 and a handle of 0, minutes given as seconds.
        {"handwritten/wwiv-linux_door32.sys", {true, false, 0, 38400, "Jane Doe", 30, 3540, 3, 1}},
        // The sample of the format's own description (Mystic), 0/0: local.
        {"doc-samples/door32-rev1-doc_sample_door32.sys",
         {true, false, 0, 38400, "James Coyle", 255, 58, 3, 1}},
        // Talisman: LF, no final line end; node 0 leaves the node alone.
        {"talisman-0.37_door32.sys", {false, true, 8, 38400, "Mason Green", 100, 90, 3, 1}},
        {"talisman-0.51_door32.sys", {true, false, 0, 67600, "Robbie Whiting", 100, 90, 3, 1}},
        {"handwritten/icyboard_door32.sys", {true, false, 0, 57600, "Jane Doe", 30, 60, 3, 1}},
    };
    for (const Case& c : cases) {
        test::ResetAllState();
        ReadDoor32Sys(Fixture(c.File));
        ExpectRead(c.E, c.File);
    }
}

// These cases pin down the rules. Type 0 with a handle other than -1 is local, yet the handle is
// still stored. Types 1 and 2 are on the link. -1 under any type becomes kStandardStreamsHandle. A
// handle padded with blanks, such as " 9 ", is accepted. An empty handle, letters, trailing junk,
// -2 or a value beyond 32 bits becomes kBadHandle.
TEST(Door32Reader, CommTypeAndHandleDecideWhereTheCallerIs) {
    struct Case {
        const char* Type;
        const char* Handle;
        bool Local;
        bool OnLink;
        int Handle_;
    };
    const Case cases[] = {
        {"0", "-1", false, true, kStandardStreamsHandle}, // stdio door, not local
        {"0", "0", true, false, 0},
        {"0", "5", true, false, 5},
        {"0", "", true, false, kBadHandle},
        {"1", "4", false, true, 4},
        {"2", " 9 ", false, true, 9},
        {"2", "-1", false, true, kStandardStreamsHandle},
        // Wrong handles are no descriptor at all (never descriptor 0 by accident).
        {"2", "", false, true, kBadHandle},
        {"2", "abc", false, true, kBadHandle},
        {"2", "3x", false, true, kBadHandle},
        {"2", "-2", false, true, kBadHandle},
        {"2", "99999999999", false, true, kBadHandle},
    };
    for (const Case& c : cases) {
        test::ResetAllState();
        ReadDoor32Sys(Door32File(c.Type, c.Handle));
        const std::string what = std::string(c.Type) + "/" + c.Handle;
        EXPECT_EQ(Caller.LocalMode, c.Local) << what;
        EXPECT_EQ(Door32.OnLink, c.OnLink) << what;
        EXPECT_EQ(Door32.Handle, c.Handle_) << what;
    }
}

// Emulation maps as follows: 0 and empty give graphics 1; 1, 2 and 4 give 3; and 3 gives 5.
TEST(Door32Reader, FieldsMapLikeTheOtherDropFiles) {
    struct Case {
        const char* Emulation;
        int Graphics;
    };
    for (const Case& c :
         {Case{"0", 1}, Case{"1", 3}, Case{"2", 3}, Case{"3", 5}, Case{"4", 3}, Case{"", 1}}) {
        test::ResetAllState();
        ReadDoor32Sys(Door32File("2", "-1", "x", "1", "1", c.Emulation));
        EXPECT_EQ(Caller.GraphicsMode, c.Graphics) << "emulation " << c.Emulation;
    }

    test::ResetAllState();
    // This case uses LF-only line ends.
    ReadDoor32Sys(Door32File("2", "-1", "jOHN o'neil-SMITH and a name far too long", "40", "70000",
                             "1", "300", "\n"));
    // The name is proper-cased and cut to 30 characters: "John O'neil-Smith And A Name F" is
    // exactly 30.
    EXPECT_EQ(Caller.UserName, "John O'neil-Smith And A Name F");
    // 70000 minutes are clamped to 32767.
    EXPECT_EQ(Caller.TimeLeft, 32767) << "a huge minute count never wraps negative";
    // Node 300 keeps its low eight bits: 300 & 0xFF = 44.
    EXPECT_EQ(Caller.NodeNumber, 300 & 0xFF);

    // A /S on the command line wins over the file's level.
    test::ResetAllState();
    // A nonzero level set beforehand stands for a /S already parsed from the command line; the
    // file's 40 must not replace it.
    Caller.SecurityLevel = 200;
    ReadDoor32Sys(Door32File("2", "-1", "x", "40"));
    EXPECT_EQ(Caller.SecurityLevel, 200);

    // A file cut short: every missing line reads as empty.
    test::ResetAllState();
    // Only the comm type and handle are present: the link state is still set, and the name and
    // graphics fall back to the defaults that missing lines give.
    ReadDoor32Sys("2\r\n-1\r\n");
    EXPECT_TRUE(Door32.OnLink);
    EXPECT_EQ(Caller.UserName, "");
    EXPECT_EQ(Caller.GraphicsMode, 1);
}

// Gives the search tests DoorTest's Dir, PathOf and WriteFile.
class Door32SearchTest : public test::DoorTest {};

// In the first two cases door32.sys is the only file, found whatever its spelling. When it sits
// next to a DORINFO1.DEF or door.sys written at the same moment, the older kind is read and
// Door32.Read stays false. The expected names are the proper-cased "FROM DOORSYS" line and the
// "FROM" + "DORINFO" name lines of the strings above.
TEST_F(Door32SearchTest, TriedOnlyWhenNeitherOlderFileExists) {
    struct Case {
        std::vector<std::pair<const char*, std::string>> Files;
        const char* Expected;
        bool Door32Read;
    };
    const std::string door32 = Door32File("2", "-1", "From Door32");
    const std::string doorSys =
        "COM1:\r\n2400\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nFROM DOORSYS\r\n\r\n\r\n\r\n\r\n10\r\n"
        "\r\n\r\n\r\n20\r\nGR\r\n";
    const std::string dorInfo = "BBS\r\nA\r\nB\r\nCOM1\r\n2400 "
                                "BAUD,N,8,1\r\n0\r\nFROM\r\nDORINFO\r\nX\r\n1\r\n10\r\n20\r\n";
    const Case cases[] = {
        {{{"door32.sys", door32}}, "From Door32", true},
        {{{"Door32.Sys", door32}}, "From Door32", true},
        {{{"door32.sys", door32}, {"DORINFO1.DEF", dorInfo}}, "From Dorinfo", false},
        {{{"door32.sys", door32}, {"door.sys", doorSys}}, "From Doorsys", false},
    };
    for (const Case& c : cases) {
        test::ResetAllState();
        // The directory is emptied between cases, since a file left by an earlier case would take
        // part in the search.
        for (const auto& e : std::filesystem::directory_iterator(Dir()))
            std::filesystem::remove_all(e.path());
        for (const auto& [name, text] : c.Files)
            WriteFile(name, text);
        // The first file name labels the case in a failure message.
        EXPECT_EQ(test::ExitCodeOf([] { ReadDropFile(); }), -1) << c.Files[0].first;
        EXPECT_EQ(Caller.UserName, c.Expected);
        EXPECT_EQ(Door32.Read, c.Door32Read) << c.Expected;
    }
}

// The pipe supplies a descriptor that is really open. Only types 1 and 2 with a usable handle
// number report true, handing back the open descriptor itself; a number that names no open
// descriptor still reports true but with kBadHandle. The standard streams and local runs report
// false.
TEST_F(Door32SearchTest, OnlyAnInheritedDescriptorIsTakenAsTheCallersLink) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct Case {
        std::string Type, Handle;
        bool OnHandle;
        int Fd;
        int TimeLeft;
    };
    const Case cases[] = {
        {"2", std::to_string(fds[0]), true, fds[0], 999}, // an open descriptor
        {"1", "1000", true, kBadHandle, 999},             // names none the door has
        {"2", "bad", true, kBadHandle, 999},
        {"2", "-1", false, 0, 999}, // the standard streams
        {"0", "-1", false, 0, 999},
        {"0", "3", false, 0, 999}, // local
    };
    for (const Case& c : cases) {
        test::ResetAllState();
        WriteFile("door32.sys", Door32File(c.Type, c.Handle, "x", "1", "5000"));
        ReadDropFile();
        // fd is checked only when the call reports true; otherwise its value is not part of the
        // rule.
        int fd = 0;
        EXPECT_EQ(Door32Descriptor(fd), c.OnHandle) << c.Type << "/" << c.Handle;
        if (c.OnHandle) {
            EXPECT_EQ(fd, c.Fd) << c.Handle;
        }
        // 5000 minutes come out as 999, the same cap the DOOR.SYS search shows for 1440 minutes.
        EXPECT_EQ(Caller.TimeLeft, c.TimeLeft) << "capped as from the other files";
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
} // namespace zv
