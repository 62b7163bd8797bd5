#include "config/drop_files.h"
#include "config/settings.h"
#include "door/output.h"
#include "fake_port.h"
#include "localscreen/local_screen.h"
#include "platform/cp437.h"
#include "test_support.h"

#include <set>

namespace zv {
namespace {

class OutputTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        port = &InstallFakePort();
        Caller.LocalMode = false;
        Caller.GraphicsMode = 3;
    }
    FakePort* port = nullptr;
};

enum class Op { Fg, Bg, Both };

struct ColourCase {
    int FromFg, FromBg;
    Op What;
    int A, B;
    const char* Sent;
    int ToFg, ToBg;
};

TEST_F(OutputTest, ColourChangesSendTheShortestSequence) {
    const ColourCase cases[] = {
        {7, 0, Op::Fg, 15, 0, "\x1b[1;37m", 15, 0},
        {15, 1, Op::Fg, 4, 0, "\x1b[0;31;44m", 4, 1},
        {1, 0, Op::Fg, 28, 0, "\x1b[1;5;31m", 28, 0},
        {7, 1, Op::Both, 15, 0, "\x1b[1;37;40m", 15, 0},
        {15, 1, Op::Both, 4, 0, "\x1b[0;31;40m", 4, 0},
        {15, 0, Op::Both, 4, 5, "\x1b[0;31;45m", 4, 5},
        {2, 0, Op::Both, 12, 3, "\x1b[1;31;46m", 12, 3},
        // 7 on 0 is always the reset, whatever the current attribute; it goes out with the
        // normal colours named, so a terminal with other colours of its own shows them too.
        {12, 0, Op::Fg, 7, 0, "\x1b[0;37;40m", 7, 0},
        {28, 0, Op::Fg, 7, 0, "\x1b[0;37;40m", 7, 0},
        {7, 3, Op::Bg, 0, 0, "\x1b[0;37;40m", 7, 0},
        {12, 3, Op::Both, 7, 0, "\x1b[0;37;40m", 7, 0},
        {14, 3, Op::Bg, 0, 0, "\x1b[40m", 14, 0},
        {14, 0, Op::Bg, 6, 0, "\x1b[43m", 14, 6},
        // Every cell of the class table that the examples above leave out.
        {15, 2, Op::Fg, 20, 0, "\x1b[0;5;31;42m", 20, 2},
        {20, 0, Op::Fg, 28, 0, "\x1b[1;31m", 28, 0},
        {12, 0, Op::Fg, 28, 0, "\x1b[5;31m", 28, 0},
        {4, 0, Op::Fg, 20, 0, "\x1b[5;31m", 20, 0},
        {20, 0, Op::Fg, 12, 0, "\x1b[0;1;31;40m", 12, 0},
        {28, 6, Op::Fg, 12, 0, "\x1b[0;1;31;43m", 12, 6},
        {28, 0, Op::Fg, 20, 0, "\x1b[0;5;31;40m", 20, 0},
        {9, 0, Op::Fg, 14, 0, "\x1b[33m", 14, 0},
        // A current attribute outside every class gets no prefix.
        {200, 0, Op::Fg, 4, 0, "\x1b[31m", 4, 0},
        // The current colour, and values out of range: nothing at all.
        {9, 0, Op::Fg, 9, 0, "", 9, 0},
        {3, 1, Op::Bg, 1, 0, "", 3, 1},
        {4, 2, Op::Both, 4, 2, "", 4, 2},
        {4, 2, Op::Fg, 32, 0, "", 4, 2},
        {4, 2, Op::Fg, -1, 0, "", 4, 2},
        {4, 2, Op::Bg, 8, 0, "", 4, 2},
        {4, 2, Op::Both, 33, 0, "", 4, 2},
        {4, 2, Op::Both, 1, 9, "", 4, 2},
        // Only one part differs: the single change.
        {4, 2, Op::Both, 4, 5, "\x1b[45m", 4, 5},
        {4, 2, Op::Both, 12, 2, "\x1b[1;31m", 12, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.FromFg << " on " << c.FromBg << " to " << c.A << "/" << c.B);
        Out.CurrentFg = static_cast<std::uint8_t>(c.FromFg);
        Out.CurrentBg = static_cast<std::uint8_t>(c.FromBg);
        port->Sent.clear();
        switch (c.What) {
        case Op::Fg:
            SetForeground(c.A);
            break;
        case Op::Bg:
            SetBackground(c.A);
            break;
        case Op::Both:
            SetColour(c.A, c.B);
            break;
        }
        EXPECT_EQ(port->Sent, c.Sent);
        EXPECT_EQ(Out.CurrentFg, c.ToFg);
        EXPECT_EQ(Out.CurrentBg, c.ToBg);
    }
}

TEST_F(OutputTest, ColourChangesReachTheLocalScreen) {
    SetColour(28, 3); // bright red, blinking, on cyan
    EXPECT_EQ(Screen().Foreground(), 12 | 128);
    EXPECT_EQ(Screen().Background(), 3);
    SetForeground(2);
    EXPECT_EQ(Screen().Foreground(), 2);
}

TEST_F(OutputTest, LocalModeSendsNothingButKeepsScreenAndColourState) {
    Caller.LocalMode = true;
    SetColour(14, 1);
    PutString("Hi");
    PutLine(" there");
    MoveCursor(5, 10);
    ClearToEndOfLine();
    ClearScreen();
    PutChar('x');
    SetForeground(7);
    EXPECT_EQ(port->Sent, "");
    EXPECT_EQ(Out.CurrentFg, 7);
    EXPECT_EQ(Out.CurrentBg, 1);
    EXPECT_EQ(Screen().Background(), 1);
    EXPECT_EQ(Screen().RowText(1).substr(0, 1), "x");
}

TEST_F(OutputTest, PlainTerminalGetsNoEscapes) {
    Caller.GraphicsMode = 1;
    Cfg.ColourUpper = 14;
    Cfg.ColourDigit = 13;
    ColourPrint("Vote 4 me!");
    CursorRight(5);
    EXPECT_EQ(port->Sent, "Vote 4 me!     ");
    EXPECT_EQ(Screen().RowText(1).substr(0, 16), "Vote 4 me!      ");
    EXPECT_EQ(Screen().CursorX(), 16);
}

TEST_F(OutputTest, CursorRightWithAnsiIsOneSequence) {
    CursorRight(0);
    EXPECT_EQ(port->Sent, "");
    CursorRight(12);
    EXPECT_EQ(port->Sent, "\x1b[12C");
}

// A reset goes to the caller with the door's normal colours named: on a terminal whose own
// colours are black on white the door's screens keep their black background.
TEST_F(OutputTest, ResetsReachTheCallerWithTheNormalColoursNamed) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"\x1b[0m", "\x1b[0;37;40m"},
        {"\x1b[m", "\x1b[0;37;40m"},
        {"\x1b[;1m", "\x1b[0;1;37;40m"},
        {"\x1b[0;34m", "\x1b[0;34;40m"},
        {"\x1b[0;31;44m", "\x1b[0;31;44m"},
        {"\x1b[1;33;0;44m", "\x1b[1;33;0;44;37m"}, // what came before the reset is undone
        {"\x1b[0;38;5;9m", "\x1b[0;38;5;9;40m"},
        {"\x1b[0;48;2;1;2;3m", "\x1b[0;48;2;1;2;3;37m"},
        {"\x1b[39;49m", "\x1b[37;40m"},
        // No reset: nothing to add. Other sequences and text pass as they are.
        {"\x1b[1;37m\x1b[44m", "\x1b[1;37m\x1b[44m"},
        {"AB\x1b[2J\x1b[12;1H\x1b[K\x1b[?25l", "AB\x1b[2J\x1b[12;1H\x1b[K\x1b[?25l"},
        {"\x1b[?0m", "\x1b[?0m"},
        // A sequence broken by a control goes out as it came.
        {"\x1b[0\r\n", "\x1b[0\r\n"},
    };
    for (const auto& c : cases) {
        port->Sent.clear();
        PutString(c.In);
        EXPECT_EQ(port->Sent, c.Out) << c.In;
    }
    // A sequence sent byte by byte is completed as a whole.
    port->Sent.clear();
    for (char ch : std::string_view("\x1b[0;36mx"))
        PutChar(ch);
    EXPECT_EQ(port->Sent, "\x1b[0;36;40mx");
}

TEST_F(OutputTest, ColourPrintChangesColourOnlyWhereTheClassChanges) {
    Cfg.ColourUpper = 14;
    Cfg.ColourLower = 3;
    Cfg.ColourDigit = 13;
    Cfg.ColourPunct = 12;
    Cfg.ColourOther = 10;
    Out.CurrentBg = 4;
    const std::string text = std::string("AB cd 12!?\r\n") + std::string("é■"_cp);
    ColourPrint(text);
    EXPECT_EQ(port->Sent, "\x1b[0;37;40m"     // background to black first (7 on 0: the reset)
                          "\x1b[1;33mAB "     // upper
                          "\x1b[0;36;40mcd "  // lower; the spaces keep it
                          "\x1b[1;35m12"      // digits
                          "\x1b[31m!?\r\n"    // punctuation; CR LF keep it
                          "\x1b[0;36;40m\x82" // é is lower case
                          "\x1b[1;32m\xfe");  // ■ is "other"
    EXPECT_EQ(Out.CurrentFg, 10);
}

TEST_F(OutputTest, PutLineLosesWhatDoesNotFitIn255) {
    struct Case {
        std::size_t Length;
        std::size_t Kept; // characters of the text that are sent
        const char* End;  // what is left of CR LF
    };
    const Case cases[] = {
        {0, 0, "\r\n"}, {253, 253, "\r\n"}, {254, 254, "\r"}, {255, 255, ""}, {300, 255, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        port->Sent.clear();
        PutLine(std::string(c.Length, 'x'));
        EXPECT_EQ(port->Sent, std::string(c.Kept, 'x') + c.End);
    }
}

TEST_F(OutputTest, CursorAndClearingSequences) {
    MoveCursor(5, 10);
    EXPECT_EQ(port->Sent, "\x1b[10;5f");
    EXPECT_EQ(Screen().CursorX(), 5);
    EXPECT_EQ(Screen().CursorY(), 10);
    port->Sent.clear();
    ClearToEndOfLine();
    ClearScreen();
    EXPECT_EQ(port->Sent, "\x1b[K\x1b[2J");
}

TEST_F(OutputTest, SgrThroughTheInterpreterKeepsColourStateInStep) {
    Out.LocalAnsi = true;
    PutString("\x1b[1;33mX");
    EXPECT_EQ(Out.CurrentFg, 14);
    port->Sent.clear();
    SetForeground(14);
    EXPECT_EQ(port->Sent, "") << "the caller already shows 14";

    // Plain text after a direct colour change must not bring back the interpreter's colour.
    SetForeground(12);
    PutString("plain text");
    EXPECT_EQ(Out.CurrentFg, 12);
    EXPECT_EQ(Screen().At(2, 1).Attr & 0x0F, 12);

    // A sequence split over single characters (bold is still on, as on the caller's
    // terminal), and blink in the door's own colour model.
    for (char c : std::string("\x1b[32m"))
        PutChar(c);
    EXPECT_EQ(Out.CurrentFg, 10);
    PutString("\x1b[0;5;31;44m");
    EXPECT_EQ(Out.CurrentFg, 4 + 16);
    EXPECT_EQ(Out.CurrentBg, 1);
}

TEST_F(OutputTest, WithTheLocalDisplayOffOnlyTheNoticeShowsLocally) {
    Cfg.LocalDisplayOff = true;
    ClearScreen();
    std::string all;
    for (int row = 1; row <= 24; ++row)
        all += Screen().RowText(row);
    EXPECT_NE(all.find("Local screen mode turned off."), std::string::npos);
    EXPECT_NE(all.find("ZAV-Vote v0.30ß"_cp), std::string::npos);

    Screen().GotoXY(3, 24);
    PutString("Hello");
    EXPECT_EQ(Screen().CursorX(), 8);
    EXPECT_EQ(Screen().RowText(24).find("Hello"), std::string::npos);
    EXPECT_NE(port->Sent.find("Hello"), std::string::npos);
}

TEST_F(OutputTest, BordersDrawTheirRowsAndEndInBlue) {
    Out.LocalAnsi = true;
    Cfg.RunMode = 1;
    Cfg.ColourUpper = 15;
    DrawTopBorder();
    std::string top = " ";
    std::string bottom;
    for (int i = 0; i < 19; ++i) {
        top += "▄■▀■"_cp;
        bottom += "▀■▄■"_cp;
    }
    top += "▄"_cp;
    bottom += "▀"_cp;
    EXPECT_EQ(Screen().RowText(2).substr(0, 78), top);
    EXPECT_EQ(Screen().RowText(1).substr(11, 22), "ZAV Voting Door v0.30ß"_cp);
    EXPECT_EQ(Screen().At(3, 2).Attr & 0x0F, 9) << "square in bright blue";
    EXPECT_EQ(Screen().At(4, 2).Attr & 0x0F, 11) << "upper half in bright cyan";

    Out.BottomBorderDrawn = false;
    DrawBottomBorder();
    EXPECT_EQ(Screen().RowText(23).substr(1, 77), bottom);
    EXPECT_EQ(Out.CurrentFg, 1);
    EXPECT_TRUE(Out.BottomBorderDrawn);
}

TEST_F(OutputTest, ShimmerUsesOnlyTheFrameShadesAndLeavesSpacesAlone) {
    struct Case {
        bool Shimmer;
        std::set<int> Allowed;
    };
    const Case cases[] = {{false, {3, 11}}, {true, {3, 11, 8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shimmer);
        Screen().Reset();
        Out = OutputState{};
        Cfg.ColourFrame = 3;
        Cfg.FrameShimmer = c.Shimmer;
        SeedRandom(42);
        const std::string line = std::string(40, '\xc4') + "  " + std::string(30, '\xc4');
        ShimmerPrint(line);
        std::set<int> seen;
        for (int col = 1; col <= static_cast<int>(line.size()); ++col) {
            const Cell& cell = Screen().At(col, 1);
            EXPECT_EQ(cell.Ch, static_cast<std::uint8_t>(line[col - 1]));
            if (cell.Ch != ' ') seen.insert(cell.Attr & 0x0F);
        }
        EXPECT_EQ(seen, c.Allowed) << "every shade used, no other";
        // A space never carries a colour change in front of it.
        EXPECT_EQ(port->Sent.find("m "), std::string::npos);
        port->Sent.clear();
    }
}

TEST_F(OutputTest, RandomSourceRepeatsForASeed) {
    SeedRandom(7);
    std::vector<int> a, b;
    for (int i = 0; i < 20; ++i)
        a.push_back(RandomInt(5));
    SeedRandom(7);
    for (int i = 0; i < 20; ++i)
        b.push_back(RandomInt(5));
    EXPECT_EQ(a, b);
    for (int v : a) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 5);
    }
}

} // namespace
} // namespace zv
