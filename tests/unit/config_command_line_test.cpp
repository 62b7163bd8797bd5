// The command-line switches, as a table: each row is the arguments and what must follow.

#include "config/command_line.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace zv {
namespace {

// One table row: the argument words that follow the program name, a predicate checked against the
// global Cfg and Caller once parsing is done, and a label printed when the predicate fails.
struct SwitchCase {
    std::vector<std::string> Args;
    std::function<bool()> Holds;
    const char* What;
};

// Adds nothing to test::DoorTest; the switch cases run under its per-test setup.
class CommandLineTest : public test::DoorTest {};

// ResetAllState comes first so every row starts from the defaults and no switch from an earlier
// row leaks into the next one. argv[0] is a program path, as the shell passes it.
// StoreProgramArguments must run before ParseCommandLine, which works on the stored arguments.
void Parse(const std::vector<std::string>& args) {
    test::ResetAllState();
    std::vector<const char*> argv{"/opt/door/zavvote"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    StoreProgramArguments(static_cast<int>(argv.size()), argv.data());
    ParseCommandLine();
}

// Worked numbers behind the truncation rows: /C258 gives 258 & 0xFF = 2, /N-1 keeps the low eight
// bits of -1 = 255, and /S65537 gives 65537 − 65536 = 1. /A5 and /AX fall back to the RunMode 1 of
// a bare /A. "/N 12" shows that a blank between letter and number is allowed.
TEST_F(CommandLineTest, EachSwitchSetsItsValue) {
    const std::vector<SwitchCase> cases = {
        {{}, [] { return Cfg.RunMode == 0 && Cfg.FileBaseName == "VADEVOZ"; }, "no switches"},
        {{"/A"}, [] { return Cfg.RunMode == 1; }, "/A"},
        {{"/a3"}, [] { return Cfg.RunMode == 3; }, "lower case /a3"},
        {{"/A2"}, [] { return Cfg.RunMode == 2; }, "/A2"},
        {{"/A4"}, [] { return Cfg.RunMode == 4; }, "/A4"},
        {{"/A5"}, [] { return Cfg.RunMode == 1; }, "/A5 stays 1"},
        {{"/AX"}, [] { return Cfg.RunMode == 1; }, "/AX stays 1"},
        {{"-A3"}, [] { return Cfg.RunMode == 3; }, "minus form"},
        {{"/C2"}, [] { return Caller.ComPort == 2; }, "/C"},
        {{"/C258"}, [] { return Caller.ComPort == 2; }, "/C keeps the low 8 bits"},
        {{"/N7"}, [] { return Caller.NodeNumber == 7; }, "/N"},
        {{"/N 12"}, [] { return Caller.NodeNumber == 12; }, "leading blank before a number"},
        {{"/N-1"}, [] { return Caller.NodeNumber == 255; }, "negative node keeps its low bits"},
        {{"/S100"}, [] { return Caller.SecurityLevel == 100; }, "/S"},
        {{"/S65537"}, [] { return Caller.SecurityLevel == 1; }, "/S keeps the low 16 bits"},
        {{"/Sabc"}, [] { return Caller.SecurityLevel == 0; }, "malformed number gives 0"},
        {{"/S12x"}, [] { return Caller.SecurityLevel == 0; }, "trailing junk gives 0"},
        {{"/S99999999999"}, [] { return Caller.SecurityLevel == 0; }, "beyond 32 bits gives 0"},
        {{"/FVOTES.DAT"}, [] { return Cfg.FileBaseName == "VOTES"; }, "/F cut at the dot"},
        {{"/FLONGERNAME"}, [] { return Cfg.FileBaseName == "LONGERNA"; }, "/F cut to 8"},
        {{"/fpolls"}, [] { return Cfg.FileBaseName == "POLLS"; }, "/F in upper case"},
        {{"/P/home/bbs/Node1"},
         [] { return Cfg.DropFilePath == "/home/bbs/Node1/"; },
         "/P keeps its case and gains a separator"},
        {{"/Pnode1/"}, [] { return Cfg.DropFilePath == "node1/"; }, "/P ending in a separator"},
        {{"/PC:\\BBS\\NODE1"},
         [] { return Cfg.DropFilePath == "C:/BBS/NODE1/"; },
         "backslashes become slashes"},
        {{"/P"}, [] { return Cfg.DropFilePath == "/"; }, "/P alone is the root"},
        {{"/L"}, [] { return Cfg.LocalSwitch; }, "/L"},
        {{"-l"}, [] { return Cfg.LocalSwitch; }, "-l"},
        {{"/V"}, [] { return Cfg.LocalDisplayOff && !Cfg.KeepNetworkDos; }, "/V"},
        {{"/W"}, [] { return Cfg.KeepNetworkDos && !Cfg.LocalDisplayOff; }, "/W"},
        {{"/B19200"}, [] { return Cfg.CommandLineBaud == 19200; }, "/B"},
        {{"/", "-", "L", "3", "/Q9"},
         [] { return !Cfg.LocalSwitch && Caller.NodeNumber == 1 && Cfg.RunMode == 0; },
         "lone slash, lone minus, plain words and unknown letters are skipped"},
        {{"/N3", "/N5"}, [] { return Caller.NodeNumber == 5; }, "the last switch wins"},
    };
    // Holds runs right after Parse, so it sees only this row's state.
    for (const auto& c : cases) {
        Parse(c.Args);
        EXPECT_TRUE(c.Holds()) << c.What;
    }
}

// A value is read only when all the text after leading blanks is one signed decimal. A trailing or
// inner blank, hex, letters, or anything outside int32 gives 0. For example, 2147483648 is one
// past INT32_MAX and yields 0, while -2147483648 still fits.
TEST(ReadNumberTest, ReadsSignedDecimalAfterBlanks) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"42", 42},        {"  42", 42},
        {"-17", -17},      {"+5", 5},
        {"", 0},           {" ", 0},
        {"-", 0},          {"42 ", 0},
        {"4 2", 0},        {"0x10", 0},
        {"12a", 0},        {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", INT32_MIN},
        {"007", 7},        {"99999999999999999999", 0},
    };
    // The text is printed in quotes so that the empty and all-blank inputs can be told apart in a
    // failure message.
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReadNumber(text), value) << '"' << text << '"';
}

} // namespace
} // namespace zv
