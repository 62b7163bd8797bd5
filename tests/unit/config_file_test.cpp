// VADEVOZ.CFG: the record's byte layout, where the file is looked for, the command line on
// top of it, and every way a bad file ends the program.

#include "config/config_file.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zv {
namespace {

// A record built byte by byte from the documented layout, with every reserved byte and every
// byte after a string's length filled with 0xEE so that reading them would show.
std::string HandBuiltRecord() {
    // The record starts as 176 bytes of 0xEE. Each helper below overwrites only the bytes it is
    // given, so every byte left unwritten keeps the filler.
    std::string b(176, '\xEE');
    // Writes a length-prefixed string: the length byte goes at `at` and the characters from at+1
    // on. Bytes past the text, up to the field's capacity, stay 0xEE.
    auto str = [&](std::size_t at, std::string_view s) {
        b[at] = static_cast<char>(s.size());
        b.replace(at + 1, s.size(), s);
    };
    // Writes a 16-bit value low byte first, so 300 becomes 0x2C at `at` and 0x01 at at+1.
    auto u16 = [&](std::size_t at, unsigned v) {
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>(v >> 8);
    };
    // Version byte. The invalid-version test refuses 1 and 3, so 2 is the value that loads.
    b[0] = 2;
    str(1, "Ann Sysop");
    str(28, "Night Owl BBS");
    b[55] = 1;
    u16(56, 0x1234);
    u16(58, 300);
    u16(60, 65535);
    b[62] = 1;
    b[63] = '@';
    b[64] = 30;
    b[65] = 0;
    b[67] = 5; // any non-zero byte is on
    for (int i = 0; i < 12; ++i)
        b[68 + static_cast<std::size_t>(i)] = static_cast<char>(i + 1); // colours 1..12
    b[80] = '\x00', b[81] = '\x2C', b[82] = '\x01', b[83] = '\x00';     // 76800
    b[88] = 1;
    u16(89, 600);
    b[91] = 0;
    b[92] = 1;
    str(93, "DEUTSCH");
    b[102] = 1;
    str(103, "|/-\\");
    b[110] = 0;
    // UseFossil and FossilKeepOpen are both off here. The out-of-shape test shows that
    // FossilKeepOpen on forces UseFossil on.
    b[111] = 1;
    b[112] = 0;
    b[113] = 0;
    b[114] = 9;
    b[115] = '<';
    b[116] = '>';
    b[117] = 1;
    b[118] = 0;
    b[119] = 1;
    // Bytes 120 and 121 are never written, so they keep 0xEE, and the loader must treat that as
    // off.
    return b;
}

// Each test starts with an empty prog subdirectory and a command line holding only the program
// path in prog. The configuration is then looked for in the test directory first and in prog
// second.
class ConfigFileTest : public test::DoorTest {
  protected:
    void SetUp() override {
        test::DoorTest::SetUp();
        std::filesystem::create_directory(PathOf("prog"));
        SetArgs({});
    }
    // Moving the strings into members keeps their c_str pointers valid for the fixture's whole
    // life, not just for this call.
    void SetArgs(std::vector<std::string> args) {
        args_ = std::move(args);
        argv0_ = PathOf("prog/zavvote");
        std::vector<const char*> argv{argv0_.c_str()};
        for (const auto& a : args_)
            argv.push_back(a.c_str());
        StoreProgramArguments(static_cast<int>(argv.size()), argv.data());
    }
    // Replaces only the sysop name's length byte and its leading characters. Old text past the new
    // length remains, and the lookup test expects it to be ignored ("Here" over "Ann Sysop").
    std::string WithSysop(std::string record, std::string_view name) {
        record[1] = static_cast<char>(name.size());
        record.replace(2, name.size(), name);
        return record;
    }

    std::string argv0_;
    std::vector<std::string> args_;
};

TEST_F(ConfigFileTest, EveryFieldIsReadFromItsOffset) {
    WriteFile("VADEVOZ.CFG", HandBuiltRecord());
    // -1 means LoadConfiguration returned without ending the program, unlike the 0 and 100 that
    // the error tests expect.
    ASSERT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), -1);
    EXPECT_EQ(Cfg.SysopName, "Ann Sysop");
    EXPECT_EQ(Cfg.BbsName, "Night Owl BBS");
    EXPECT_TRUE(Cfg.AnonymousBoothsAllowed);
    EXPECT_EQ(Cfg.CreateLevel, 0x1234);
    EXPECT_EQ(Cfg.AddAnswerLevel, 300);
    EXPECT_EQ(Cfg.SysopLevel, 65535);
    EXPECT_TRUE(Cfg.FilterEnabled);
    EXPECT_EQ(Cfg.FilterMaskChar, '@');
    EXPECT_EQ(Cfg.BoothExpiryDays, 30);
    EXPECT_FALSE(Cfg.LoggingDisabled);
    EXPECT_TRUE(Cfg.AutoVoteMustMove);
    // Listed in record order, so bytes 68 to 79 hold the values 1 to 12 written into them.
    const std::uint8_t colours[] = {Cfg.ColourUpper,   Cfg.ColourLower,     Cfg.ColourDigit,
                                    Cfg.ColourPunct,   Cfg.ColourOther,     Cfg.ColourPrompt,
                                    Cfg.ColourFrame,   Cfg.ColourInput,     Cfg.ColourBarFore,
                                    Cfg.ColourBarBack, Cfg.ColourHighlight, Cfg.ColourDisabled};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(colours[i], i + 1) << "colour field " << i;
    EXPECT_EQ(Cfg.LockedBaud, 76800);
    EXPECT_TRUE(Cfg.ConfirmVote);
    EXPECT_EQ(Cfg.InactivityTimeout, 600);
    EXPECT_FALSE(Cfg.ConfirmReturn);
    EXPECT_TRUE(Cfg.SeveralAddedAnswers);
    EXPECT_EQ(Cfg.DefaultLanguage, "DEUTSCH");
    EXPECT_TRUE(Cfg.AliasesEnabled);
    EXPECT_EQ(Cfg.PauseSpinner, "|/-\\");
    EXPECT_FALSE(Cfg.FrameShimmer);
    EXPECT_TRUE(Cfg.OwnBoothDeletion);
    EXPECT_FALSE(Cfg.UseFossil);
    EXPECT_FALSE(Cfg.FossilKeepOpen);
    EXPECT_EQ(Cfg.AutoVoteLimit, 9);
    EXPECT_EQ(Cfg.BracketLeft, '<');
    EXPECT_EQ(Cfg.BracketRight, '>');
    EXPECT_TRUE(Cfg.NewestFirst);
    EXPECT_FALSE(Cfg.SeveralVotesAllowed);
    EXPECT_TRUE(Cfg.UpdateCommentAliases);
    EXPECT_FALSE(Cfg.MultiNode);        // byte 120 holds 0xEE, not the value zavvote-config writes
    EXPECT_FALSE(Cfg.Byte127Backspace); // nor 121's
    EXPECT_EQ(Cfg.PortTable[0].Base, 0x3F8);
    EXPECT_EQ(Cfg.PortTable[1].Irq, 3);
    EXPECT_EQ(Cfg.PortTable[3].Base, 0x2E8);
}

// Bytes 120 and 121 were reserved, and older files may hold anything there: only the value
// the configuration tool writes for yes turns the flag on, and it is what comes back.
TEST_F(ConfigFileTest, ReservedFlagsAreOnOnlyForTheValueTheToolWrites) {
    struct Case {
        std::uint8_t Byte;
        bool On;
    };
    // Both reserved bytes are tried with 0, with 1 (the tool's yes), and with values an older file
    // might hold. Only 1 may count as on.
    for (std::size_t at : {std::size_t{120}, std::size_t{121}})
        for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{0x20, false},
                       Case{0xEE, false}, Case{0xFF, false}}) {
            SCOPED_TRACE(at);
            std::string hand = HandBuiltRecord();
            hand[at] = static_cast<char>(c.Byte);
            // The decoder takes a fixed 176-byte span, so the string's buffer is viewed as
            // unsigned bytes.
            std::span<const std::uint8_t, 176> in(
                reinterpret_cast<const std::uint8_t*>(hand.data()), 176);
            const ConfigRecord r = DecodeConfigRecord(in);
            // Decoding gives non-zero only for 1, and encoding writes back exactly 0 or 1. A stray
            // 0xEE therefore becomes 0 on the next save.
            EXPECT_EQ((at == 120 ? r.MultiNode : r.Byte127Backspace) != 0, c.On) << int(c.Byte);
            EXPECT_EQ(EncodeConfigRecord(r)[at], c.On ? 1 : 0) << int(c.Byte);
            // The same bytes are then loaded from disk, so the file path must agree with the
            // direct decode.
            WriteFile("VADEVOZ.CFG", hand);
            ASSERT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), -1);
            EXPECT_EQ(at == 120 ? Cfg.MultiNode : Cfg.Byte127Backspace, c.On) << int(c.Byte);
        }
}

TEST_F(ConfigFileTest, EncodingWritesTheLayoutWithZerosWhereNothingIsStored) {
    const std::string hand = HandBuiltRecord();
    std::span<const std::uint8_t, 176> in(reinterpret_cast<const std::uint8_t*>(hand.data()), 176);
    ConfigBytes out = EncodeConfigRecord(DecodeConfigRecord(in));
    // Stored bytes come back; the reserved ones and those after each string are zero.
    std::vector<bool> unused(176, false);
    // Byte 66 and bytes 84 to 87 are reserved gaps that HandBuiltRecord never writes.
    for (std::size_t i : {66, 84, 85, 86, 87})
        unused[i] = true;
    for (std::size_t i = 120; i < 176;
         ++i) // 120's and 121's 0xEE are no flag values: they become 0
        unused[i] = true;
    // Marks the bytes between a string's end and its capacity. For "Ann Sysop" at 1 (length 9, cap
    // 26) that is bytes 11 to 27. For "DEUTSCH" at 93 (length 7, cap 8) it is byte 101 alone.
    auto after = [&](std::size_t at, std::size_t cap) {
        for (std::size_t i = at + 1 + static_cast<std::uint8_t>(hand[at]); i <= at + cap; ++i)
            unused[i] = true;
    };
    after(1, 26);
    after(28, 26);
    after(93, 8);
    after(103, 6);
    // Every byte is either the hand-built value or zero, so a dropped field or a stray write shows
    // up as its byte number.
    for (std::size_t i = 0; i < 176; ++i)
        EXPECT_EQ(out[i], unused[i] ? 0 : static_cast<std::uint8_t>(hand[i])) << "byte " << i;
}

TEST_F(ConfigFileTest, StoredValuesOutOfShapeAreMadeSafe) {
    std::string b = HandBuiltRecord();
    b[1] = static_cast<char>(200);    // SysopName longer than its 26 characters
    b[93] = 0;                        // no DefaultLanguage
    b[103] = 9;                       // PauseSpinner longer than 6
    b[112] = 0;                       // UseFossil off ...
    b[113] = static_cast<char>(0x80); // ... but FossilKeepOpen on
    WriteFile("VADEVOZ.CFG", b);
    // Called directly rather than through ExitCodeOf, since these repairs must not end the
    // program.
    LoadConfiguration();
    // An oversized length is cut to the 26-character capacity, so the name is the 26 bytes after
    // the length byte.
    EXPECT_EQ(Cfg.SysopName, b.substr(2, 26));
    EXPECT_EQ(Cfg.DefaultLanguage, "DEFAULT");
    EXPECT_EQ(Cfg.PauseSpinner, b.substr(104, 6));
    // FossilKeepOpen on turns UseFossil on as well when loading.
    EXPECT_TRUE(Cfg.FossilKeepOpen);
    EXPECT_TRUE(Cfg.UseFossil);
}

TEST_F(ConfigFileTest, CurrentDirectoryFirstThenTheProgramsDirectory) {
    struct Case {
        const char* InCurrent;
        const char* InProgram;
        const char* Expected;
    };
    // The current directory wins when both places hold a file, and the name matches in any letter
    // case in either place.
    const Case cases[] = {
        {"VADEVOZ.CFG", nullptr, "Here"},       {nullptr, "VADEVOZ.CFG", "There"},
        {"VADEVOZ.CFG", "VADEVOZ.CFG", "Here"}, {"vadevoz.cfg", nullptr, "Here"},
        {nullptr, "Vadevoz.Cfg", "There"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty prog and no regular files in the test directory, so a
        // file left by an earlier case cannot be found.
        std::filesystem::remove_all(PathOf("prog"));
        std::filesystem::create_directory(PathOf("prog"));
        for (const auto& e : std::filesystem::directory_iterator(Dir()))
            if (e.is_regular_file()) std::filesystem::remove(e.path());
        if (c.InCurrent) WriteFile(c.InCurrent, WithSysop(HandBuiltRecord(), "Here"));
        if (c.InProgram)
            WriteFile(std::string("prog/") + c.InProgram, WithSysop(HandBuiltRecord(), "There"));
        test::ResetAllState();
        // SetArgs runs again after ResetAllState so that the program path points into prog for
        // this case.
        SetArgs({});
        EXPECT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), -1) << c.Expected;
        EXPECT_EQ(Cfg.SysopName, c.Expected);
    }
}

TEST_F(ConfigFileTest, AWriteProtectedFileIsStillRead) {
    WriteFile("VADEVOZ.CFG", HandBuiltRecord());
    // Only the owner's read bit is left, so loading succeeds only if the file is opened for
    // reading alone.
    std::filesystem::permissions(PathOf("VADEVOZ.CFG"), std::filesystem::perms::owner_read);
    EXPECT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), -1);
    EXPECT_EQ(Cfg.SysopName, "Ann Sysop");
}

TEST_F(ConfigFileTest, CommandLineIsAppliedAroundTheFile) {
    WriteFile("VADEVOZ.CFG", HandBuiltRecord());
    // /B sets the locked rate, /L the local mode, /S the security level, /C the COM port and /F
    // the file base name.
    SetArgs({"/B2400", "/L", "/S50", "/C3", "/FPOLLS"});
    Caller.SecurityLevel = 77; // left over: the defaults come first
    LoadConfiguration();
    EXPECT_EQ(Cfg.LockedBaud, 2400) << "a non-zero /B overrides the file";
    EXPECT_TRUE(Caller.LocalMode);
    EXPECT_EQ(Caller.SecurityLevel, 50);
    EXPECT_EQ(Caller.ComPort, 3);
    EXPECT_EQ(Cfg.FileBaseName, "POLLS");

    // Second run: with none of /L, /S or /C given, the leftovers set below return to false, 0 and
    // 0, and the base name returns to VADEVOZ.
    test::ResetAllState();
    SetArgs({"/B0"});
    Caller.SecurityLevel = 77;
    Caller.ComPort = 4;
    Caller.LocalMode = true;
    LoadConfiguration();
    EXPECT_EQ(Cfg.LockedBaud, 76800) << "/B0 keeps the file's rate";
    EXPECT_FALSE(Caller.LocalMode) << "without /L the session is not local";
    EXPECT_EQ(Caller.SecurityLevel, 0);
    EXPECT_EQ(Caller.ComPort, 0);
    EXPECT_EQ(Cfg.FileBaseName, "VADEVOZ");
}

TEST_F(ConfigFileTest, MissingEverywhereShowsTheProgramPathAndEnds) {
    // The 1 ms tolerance below requires the delay to be 2000 ms on this clock, not merely at least
    // that.
    const std::int64_t before = platform::MonotonicMs();
    const std::uint64_t bells = Screen().Bells();
    EXPECT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), 0);
    // The row is padded to 80 columns and compared whole, so nothing may follow the message on
    // that row.
    EXPECT_EQ(Screen().RowText(1).substr(0, 80),
              ("ERROR!  Unable to locate " + PathOf("prog/VADEVOZ.CFG") + "!")
                  .append(80, ' ')
                  .substr(0, 80));
    EXPECT_EQ(Screen().RowText(2).find("Please run zavvote-config to create a new one."), 0u);
    EXPECT_EQ(Screen().Bells(), bells + 1);
    EXPECT_NEAR(platform::MonotonicMs() - before, 2000, 1);
}

TEST_F(ConfigFileTest, AnInvalidVersionShowsItsMessageAndEnds) {
    std::string v1 = HandBuiltRecord();
    v1[0] = 1;
    std::string v3 = HandBuiltRecord();
    v3[0] = 3;
    // An empty file, versions 1 and 3, and a one-byte file holding 1 all take the version message,
    // not a read error. The wait here is 2300 ms, and row 2 stays blank.
    for (const std::string& content : {std::string(), v1, v3, std::string(1, '\x01')}) {
        test::ResetAllState();
        SetArgs({});
        WriteFile("VADEVOZ.CFG", content);
        const std::int64_t before = platform::MonotonicMs();
        EXPECT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), 0) << content.size();
        EXPECT_EQ(
            Screen().RowText(1).find("ERROR!  An invalid version of VADEVOZ.CFG is being used!"),
            0u);
        EXPECT_EQ(Screen().RowText(2), std::string(80, ' '));
        EXPECT_EQ(Screen().RowText(3).find(
                      "Please run zavvote-config and the configuration file will be updated."),
                  0u);
        EXPECT_NEAR(platform::MonotonicMs() - before, 2300, 1);
    }
}

// Kept at file scope because the captureless lambda handed to SetRunErrorHandler cannot capture a
// local.
int gReportedError = 0;

TEST_F(ConfigFileTest, AShortFileIsADiskReadErrorAndALongOneIsRead) {
    // 100 bytes is short of the 176-byte record. The load ends with code 100, and the handler is
    // told 100.
    WriteFile("VADEVOZ.CFG", HandBuiltRecord().substr(0, 100));
    gReportedError = 0;
    SetRunErrorHandler([](int n) { gReportedError = n; });
    EXPECT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), 100);
    EXPECT_EQ(gReportedError, 100);
    // Cleared so that later tests do not report into gReportedError.
    SetRunErrorHandler(nullptr);

    test::ResetAllState();
    SetArgs({});
    // Bytes after the first 176 are ignored, so a longer file loads normally.
    WriteFile("VADEVOZ.CFG", HandBuiltRecord() + std::string(5000, '\x07'));
    EXPECT_EQ(test::ExitCodeOf([] { LoadConfiguration(); }), -1);
    EXPECT_EQ(Cfg.BbsName, "Night Owl BBS");
}

} // namespace
} // namespace zv
