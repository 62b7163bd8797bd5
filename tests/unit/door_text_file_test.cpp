#include "input_test_support.h"

#include "door/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace zv {
namespace {

using test::ExitCodeOf;

const std::string kMore =
    "\x1b[1;36mMore? \x1b[30m[\x1b[37mY\x1b[30m/\x1b[37mn\x1b[30m/\x1b[37m=\x1b[30m] \x1b[0;36;40m";

class TextFileTest : public test::InputDoorTest {
  protected:
    // "L01\n" ... : every line four bytes.
    static std::string Lines(int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) {
            s += "L";
            s += static_cast<char>('0' + i / 10);
            s += static_cast<char>('0' + i % 10);
            s += "\n";
        }
        return s;
    }
    // The display reads one waiting key per byte it shows (and remembers it), so an answer
    // for the "More?" prompt must come after one harmless key for every byte before it.
    static std::string AfterBytes(int bytes, std::string answer) {
        return std::string(static_cast<std::size_t>(bytes), 'x') + answer;
    }
    std::size_t Count(const std::string& what) const {
        std::size_t n = 0;
        for (std::size_t p = Port().Sent.find(what); p != std::string::npos;
             p = Port().Sent.find(what, p + 1))
            ++n;
        return n;
    }
    // Line feeds the caller received before the first "More?".
    long LineFeedsBeforePrompt() const {
        const std::string& s = Port().Sent;
        std::size_t p = s.find(kMore);
        return std::count(s.begin(), s.begin() + static_cast<long>(std::min(p, s.size())), '\n');
    }
    FakePort& Port() const { return const_cast<TextFileTest*>(this)->InputDoorTest::Port(); }
};

TEST_F(TextFileTest, ChoosesTheVariantByGraphicsMode) {
    struct Case {
        const char* Name;
        int Mode;
        std::vector<std::string> Files;
        std::string Shown; // the file whose contents the caller gets, "" for the missing line
    } cases[] = {
        {"ANSI caller gets .ANS", 3, {"ART.ANS", "ART.ASC", "ART"}, "ART.ANS"},
        {"ANSI caller falls back to .ASC", 3, {"ART.ASC", "ART"}, "ART.ASC"},
        {"ANSI caller falls back to the bare name", 3, {"ART"}, "ART"},
        {"plain caller never gets .ANS", 1, {"ART.ANS", "ART.ASC"}, ""},
        {"plain caller gets the bare name", 1, {"ART.ANS", "ART"}, "ART"},
        {"music caller gets .MUS first", 4, {"ART.MUS", "ART.ANS"}, "ART.MUS"},
        {"RIP caller gets .ANS", 5, {"ART.ANS", "ART.MUS"}, "ART.ANS"},
        {"names match in any case", 3, {"art.ans"}, "art.ans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& e : std::filesystem::directory_iterator(Dir()))
            std::filesystem::remove(e.path());
        for (const std::string& f : c.Files)
            WriteFile(f, "<" + f + ">");
        Caller.GraphicsMode = static_cast<std::uint8_t>(c.Mode);
        Port().Sent.clear();
        ShowTextFile(Dir() + "ART");
        if (c.Shown.empty())
            EXPECT_NE(Port().Sent.find("File " + Dir() + "ART missing - please inform sysop\r\n"),
                      std::string::npos);
        else
            EXPECT_NE(Port().Sent.find("<" + c.Shown + ">"), std::string::npos);
    }
}

TEST_F(TextFileTest, AnExtensionIsUsedAsGivenEvenForAPlainCaller) {
    Caller.GraphicsMode = 1;
    WriteFile("LOGO.ANS", "\x1b[1;33mhello");
    ShowTextFile(Dir() + "LOGO.ANS");
    EXPECT_NE(Port().Sent.find("\x1b[1;33mhello"), std::string::npos);
    // The local screen interprets the file's ANSI even though the door's LocalAnsi was off.
    Out.LocalAnsi = false;
    Screen().Reset();
    ShowTextFile(Dir() + "LOGO.ANS");
    EXPECT_EQ(Screen().RowText(1).substr(0, 5), "hello");
    EXPECT_EQ(Screen().At(1, 1).Attr, 14);
    EXPECT_FALSE(Out.LocalAnsi);
}

TEST_F(TextFileTest, DotsInTheDirectoryDoNotCountAsAnExtension) {
    std::filesystem::create_directory(PathOf("door.dir"));
    WriteFile("door.dir/ART.ANS", "<ansi>");
    ShowTextFile(Dir() + "door.dir/ART");
    EXPECT_NE(Port().Sent.find("<ansi>"), std::string::npos);
}

TEST_F(TextFileTest, PlainFilePagesAfterEvery23Lines) {
    Caller.GraphicsMode = 1;
    WriteFile("LONG", Lines(50));
    Port().Receive(AfterBytes(23 * 4, "Y") + AfterBytes(23 * 4, "\r"));
    ShowTextFile(Dir() + "LONG");
    EXPECT_EQ(Count(kMore), 2u);
    EXPECT_EQ(LineFeedsBeforePrompt(), 23);
    std::size_t second = Port().Sent.find(kMore, Port().Sent.find(kMore) + 1);
    EXPECT_EQ(
        std::count(Port().Sent.begin(), Port().Sent.begin() + static_cast<long>(second), '\n'), 46);
    EXPECT_NE(Port().Sent.find("L50\n"), std::string::npos);
    // Each prompt is wiped from the caller's line.
    std::string wipe;
    for (int i = 0; i < 15; ++i)
        wipe += "\b \b";
    EXPECT_EQ(Count(kMore + wipe), 2u);
}

TEST_F(TextFileTest, PromptAnswers) {
    struct Case {
        const char* Name;
        std::string Answer;
        std::size_t Prompts;
        bool Rest;
    } cases[] = {
        {"= shows the rest without prompts", "=", 1, true},
        {"n stops the output", "n", 1, false},
        {"S stops the output", "S", 1, false},
        {"other keys are not an answer", "q7=", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Caller.GraphicsMode = 1;
        WriteFile("LONG", Lines(60));
        Port().Sent.clear();
        Port().Incoming.clear();
        SetColour(7, 0);
        Port().Receive(AfterBytes(23 * 4, c.Answer));
        ShowTextFile(Dir() + "LONG");
        EXPECT_EQ(Count(kMore), c.Prompts);
        EXPECT_EQ(Port().Sent.find("L60\n") != std::string::npos, c.Rest);
        EXPECT_EQ(Port().Sent.find("L24\n") != std::string::npos, c.Rest);
        // Stopped or not, the display ends normally: colour back to 7.
        EXPECT_EQ(Out.CurrentFg, 7);
        const std::string reset = "\x1b[0;37;40m";
        EXPECT_EQ(Port().Sent.substr(Port().Sent.size() - reset.size()), reset);
    }
}

TEST_F(TextFileTest, AnsiFileIsNotPaged) {
    Caller.GraphicsMode = 3;
    WriteFile("ART.ANS", Lines(60));
    ShowTextFile(Dir() + "ART");
    EXPECT_EQ(Count(kMore), 0u);
    EXPECT_NE(Port().Sent.find("L60\n"), std::string::npos);
}

TEST_F(TextFileTest, CtrlKAbortsAndDropsQueuedOutput) {
    for (std::uint8_t key : {std::uint8_t{11}, std::uint8_t{3}}) {
        SCOPED_TRACE(static_cast<int>(key));
        WriteFile("ART.ANS", Lines(60));
        Port().Sent.clear();
        Port().Calls.clear();
        SetColour(12, 0);
        Port().Receive(std::string(10, 'x') + static_cast<char>(key));
        ShowTextFile(Dir() + "ART.ANS");
        EXPECT_NE(Port().Sent.find("L02\n"), std::string::npos);
        EXPECT_EQ(Port().Sent.find("L04\n"), std::string::npos);
        EXPECT_NE(std::find(Port().Calls.begin(), Port().Calls.end(), "PurgeOutput"),
                  Port().Calls.end());
        EXPECT_EQ(Port().Sent.substr(Port().Sent.size() - 2), "\r\n");
        // An abort leaves the colour as the file set it.
        EXPECT_EQ(Out.CurrentFg, 12);
    }
}

TEST_F(TextFileTest, CtrlSPausesForOneKey) {
    WriteFile("ART.ANS", "XYZ");
    // Ctrl-S, then the key that releases it; the display goes on to the end.
    Port().Receive("\x13z");
    ShowTextFile(Dir() + "ART.ANS");
    EXPECT_NE(Port().Sent.find("XYZ"), std::string::npos);
    EXPECT_TRUE(Port().Incoming.empty());

    // Ctrl-S again as the releasing key: the next byte waits for a key, which never comes.
    Port().Sent.clear();
    Port().Receive("\x13\x13");
    Cfg.InactivityTimeout = 1;
    In.LastKeyTime = ClockSeconds();
    EXPECT_EQ(ExitCodeOf([this] { ShowTextFile(Dir() + "ART.ANS"); }), 0);
    EXPECT_NE(Port().Sent.find("X"), std::string::npos);
    EXPECT_EQ(Port().Sent.find("XY"), std::string::npos);
}

// The link is looked at (a pump: system calls, the idle clock) at most once a millisecond;
// the test clock stands still, so a whole file makes one look. Keys the link has already
// delivered still count at the very byte they are waiting for.
TEST_F(TextFileTest, ALongFileLooksAtTheLinkOnceAMillisecond) {
    std::string art;
    for (int i = 0; i < 4000; ++i)
        art += "\x1b[1;3" + std::to_string(i % 8) + "mLine " + std::to_string(i) + "\r\n";
    WriteFile("ART.ANS", art);
    ShowTextFile(Dir() + "ART"); // the ANSI variant: not paged
    EXPECT_TRUE(Port().Sent.starts_with(art)) << "the whole file, unchanged";
    EXPECT_LE(Port().Pumps, 2);

    // A key that arrives with the first look's pump is taken at the next byte.
    Port().Sent.clear();
    Port().Arriving = {"\x0b"};
    ShowTextFile(Dir() + "ART");
    EXPECT_EQ(Port().Sent, "\r\n") << "nothing of the file after the key";
}

TEST_F(TextFileTest, StopsAtCtrlZBeforeTheSauceRecord) {
    std::ifstream in(std::string(ZV_FIXTURES_DIR) + "/ansi/ansilove_burps_bs-ansilove.ans",
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string art = ss.str();
    const std::size_t eof = art.find('\x1a');
    ASSERT_NE(eof, std::string::npos);
    ASSERT_NE(art.find("SAUCE00", eof), std::string::npos);
    WriteFile("BURPS.ANS", art);
    // By its bare name: the ANSI variant, unpaged (it is longer than a screen).
    ShowTextFile(Dir() + "BURPS");
    const std::string& sent = Port().Sent;
    EXPECT_EQ(sent.find("SAUCE00"), std::string::npos);
    EXPECT_EQ(sent.find('\x1a'), std::string::npos);
    // The art as drawn, its resets going out with the normal colours named.
    const std::regex sgr("\x1b\\[[0-9;]*m");
    EXPECT_EQ(std::regex_replace(sent, sgr, ""), std::regex_replace(art.substr(0, eof), sgr, ""));
    EXPECT_NE(art.find("\x1b[0m"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[0;37;40m"), std::string::npos);
}

TEST_F(TextFileTest, MissingFileGetsOneLineAndNoPause) {
    ShowTextFile(Dir() + "NOPE");
    EXPECT_EQ(Port().Sent, "File " + Dir() + "NOPE missing - please inform sysop\r\n");
    // A directory of that name is not a file to show.
    std::filesystem::create_directory(PathOf("HELP.ANS"));
    Port().Sent.clear();
    ShowTextFile(Dir() + "HELP.ANS");
    EXPECT_NE(Port().Sent.find("missing - please inform sysop"), std::string::npos);
}

} // namespace
} // namespace zv
