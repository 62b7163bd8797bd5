#include "input_test_support.h"

#include "door/caller_keys.h"
#include "door/log.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;

class InputTest : public test::InputDoorTest {
  protected:
    // Every key the waiting input gives, until nothing more is waiting.
    std::vector<int> DrainKeys() {
        std::vector<int> keys;
        for (int i = 0; i < 1000 && KeyWaiting(); ++i)
            keys.push_back(GetKey());
        return keys;
    }
};

TEST_F(InputTest, CallerBytesBecomeCanonicalKeys) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<int> Keys;
    } cases[] = {
        {"up", "\x1b[A", {5}},
        {"cursor keys", "\x1b[B\x1b[C\x1b[D\x1b[H\x1b[K", {24, 4, 19, 12, 16}},
        {"PgUp is read whole and does nothing", "\x1b[5~x", {'x'}},
        // The start-up's ANSI test reads the reply as ESC ... R.
        {"cursor position report", "\x1b[24;80Rx", {27, 'R', 'x'}},
        {"unknown final byte", "\x1b[Zq", {27, 'q'}},
        {"unknown numbered key", "\x1b[99~q", {27, 'q'}},
        {"control inside a sequence is a key of its own", "\x1b[1\x03", {27, 3}},
        {"Ctrl-Right is Right", "\x1b[1;5C", {4}},
        {"Shift-Delete is Delete", "\x1b[3;2~", {127}},
        {"ESC then ESC", "\x1b\x1b\x1b[A", {27, 5}},
        {"Ctrl-A and Ctrl-N ignored",
         "\x01"
         "a\x0e"
         "b",
         {'a', 'b'}},
        {"control keys as typed", "\x05\x18\x7f\x08\x03", {5, 24, 127, 8, 3}},
        {"bytes above 127", "\x80\xe9\xff", {0x80, 0xe9, 0xff}},
        {"Enter as CR", "\rx", {13, 'x'}},
        {"Enter as CR LF", "\r\nx", {13, 'x'}},
        {"Enter as CR NUL", std::string("\r\0x", 3), {13, 'x'}},
        {"two Enters as CR LF", "\r\n\r\n", {13, 13}},
        {"LF alone is a key", "a\nb", {'a', 10, 'b'}},
        {"NUL bytes never make keys", std::string("\0\0z", 3), {'z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Port().Receive(c.Bytes);
        EXPECT_EQ(DrainKeys(), c.Keys);
        EXPECT_TRUE(Port().Incoming.empty());
        EXPECT_TRUE(In.CallerAhead.empty());
    }
}

// Every sequence of the caller's key table, with and without a modifier, arriving whole and
// a byte at a time across reads: one key (none for the keys that do nothing), never ESC, and
// nothing of the sequence left to be read as typed keys.
TEST_F(InputTest, EveryCallerKeySequenceIsReadWhole) {
    ASSERT_GE(CallerKeySequences().size(), 40u);
    for (const CallerKeySequence& s : CallerKeySequences()) {
        std::vector<std::string> forms = {std::string(s.Bytes)};
        const char last = s.Bytes.back();
        if (s.Bytes.size() == 2 && s.Bytes[0] == '[' && last != '[')
            forms.push_back("[1;5" + std::string(1, last)); // Ctrl held
        if (last == '~')
            forms.push_back(std::string(s.Bytes.substr(0, s.Bytes.size() - 1)) + ";3~"); // Alt
        if (s.Bytes.size() == 2 && s.Bytes[0] == 'O') forms.push_back("O2" + std::string(1, last));
        std::vector<int> expected;
        if (s.Key != 0) expected.push_back(s.Key);
        expected.push_back('x');
        for (const std::string& form : forms) {
            SCOPED_TRACE(form);
            Port().Receive("\x1b" + form + "x");
            EXPECT_EQ(DrainKeys(), expected) << "whole";
            Port().Receive("\x1b");
            for (char c : form + "x")
                Port().Arriving.push_back(std::string(1, c));
            std::vector<int> got;
            for (std::size_t i = 0; i < expected.size(); ++i)
                got.push_back(GetKey());
            EXPECT_EQ(got, expected) << "a byte at a time";
            EXPECT_TRUE(Port().Arriving.empty());
            EXPECT_TRUE(Port().Incoming.empty());
            EXPECT_TRUE(In.CallerAhead.empty());
        }
    }
}

TEST_F(InputTest, LoneAndCutShortEscapeGiveEscapeAfterTheWaits) {
    const std::string kPause = "pause";
    struct Case {
        const char* Name;
        std::vector<std::string> Pieces; // after the ESC, one piece per read
        std::vector<int> Keys;
    } cases[] = {
        {"lone ESC, then a key after the waits", {kPause, "a"}, {27, 'a'}},
        {"ESC [ and nothing more", {"["}, {27}},
        {"ESC [ then a pause, then A", {"[", kPause, "A"}, {27, 'A'}},
        {"ESC [ 1 ; cut short", {"[", "1", ";"}, {27}},
        {"ESC O and nothing more", {"O"}, {27}},
        {"ESC [ [ cut short", {"[", "["}, {27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Port().Receive("\x1b");
        for (const std::string& p : c.Pieces) {
            if (p == kPause)
                Port().Arriving.insert(Port().Arriving.end(), 10, ""); // 10 pumps, over 45 ms
            else
                Port().Arriving.push_back(p);
        }
        std::vector<int> got;
        for (std::size_t i = 0; i < c.Keys.size(); ++i)
            got.push_back(GetKey());
        EXPECT_EQ(got, c.Keys);
        EXPECT_TRUE(Port().Arriving.empty());
        EXPECT_TRUE(Port().Incoming.empty());
        EXPECT_TRUE(In.CallerAhead.empty());
        EXPECT_FALSE(KeyWaiting());
    }
}

// Input that makes no key is read and dropped by GetKeyIfWaiting without waiting for the next:
// a caller's PgUp during the ANSI test or a pause must not hold the door until another key.
TEST_F(InputTest, GetKeyIfWaitingDropsInputThatMakesNoKeyWithoutWaiting) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<int> Keys;
    } cases[] = {
        {"PgUp alone", "\x1b[5~", {}},
        {"F5 and Ctrl-A", "\x1b[15~\x01", {}},
        {"PgUp, then a key", "\x1b[5~x", {'x'}},
        {"Ctrl-N between keys",
         "a\x0e"
         "b",
         {'a', 'b'}},
        {"a cursor-position report", "\x1b[12;40R", {27, 'R'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Port().Receive(c.Bytes);
        std::vector<int> got;
        const std::int64_t start = platform::MonotonicMs();
        for (std::uint8_t key = 0; got.size() < 10 && (key = GetKeyIfWaiting()) != 0;)
            got.push_back(key);
        EXPECT_EQ(got, c.Keys);
        EXPECT_LE(platform::MonotonicMs() - start, 1) << "no wait for a key that is not there";
        EXPECT_TRUE(Port().Incoming.empty());
        EXPECT_TRUE(In.CallerAhead.empty());
    }
}

TEST_F(InputTest, LoneEscapeWaitsTheEscPauseOnly) {
    Port().Receive("\x1b");
    std::int64_t start = platform::MonotonicMs();
    EXPECT_EQ(GetKey(), 27);
    std::int64_t waited = platform::MonotonicMs() - start;
    EXPECT_GE(waited, 25);
    EXPECT_LE(waited, 45);

    // a whole sequence that is already there costs no wait
    Port().Receive("\x1b[A");
    start = platform::MonotonicMs();
    EXPECT_EQ(GetKey(), 5);
    EXPECT_EQ(platform::MonotonicMs() - start, 0);
}

TEST_F(InputTest, CallerKeysAreMarkedRemote) {
    Port().Receive("a");
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_TRUE(In.KeyFromRemote);
    Console("b");
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_FALSE(In.KeyFromRemote);
}

TEST_F(InputTest, ConsoleKeysBecomeCanonicalKeys) {
    struct Case {
        const char* Name;
        std::vector<ConsoleKey> Keys;
        std::vector<int> Expected;
    } cases[] = {
        {"cursor keys",
         {{0, 72}, {0, 80}, {0, 77}, {0, 75}, {0, 71}, {0, 79}},
         {5, 24, 4, 19, 12, 16}},
        {"Del", {{0, 83}}, {127}},
        {"F2 is eaten", {{0, 60}, {'x', 0}}, {'x'}},
        {"Ctrl-A and Ctrl-N ignored", {{1, 0}, {14, 0}, {'q', 0}}, {'q'}},
        {"ESC from the console needs no wait", {{27, 0}}, {27}},
        {"Ctrl-C is redraw", {{3, 0}}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (ConsoleKey k : c.Keys)
            ConsolePushKey(k.Ch, k.Scan);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.Expected.size(); ++i)
            got.push_back(GetKey());
        EXPECT_EQ(got, c.Expected);
        EXPECT_FALSE(ConsoleKeyAvailable());
    }
}

TEST_F(InputTest, ConsoleEscapeIsNotDecodedAsACallerSequence) {
    std::int64_t start = platform::MonotonicMs();
    Console("\x1b[A");
    EXPECT_EQ(GetKey(), 27);
    EXPECT_EQ(GetKey(), '[');
    EXPECT_EQ(GetKey(), 'A');
    EXPECT_EQ(platform::MonotonicMs() - start, 0);
}

TEST_F(InputTest, SysopKeyWinsOverACallerFloodAndNoCallerByteIsLost) {
    std::string flood(5000, 'f');
    Port().Receive(flood);
    Console("S");
    ConsoleScan(73); // PgUp
    EXPECT_EQ(GetKey(), 'S');
    EXPECT_EQ(GetKey(), 'f'); // PgUp acted on in passing
    EXPECT_EQ(Status.TimeAdjust, 5);
    std::size_t got = 1;
    while (KeyWaiting()) {
        ASSERT_EQ(GetKey(), 'f');
        ++got;
    }
    EXPECT_EQ(got, flood.size());
}

TEST_F(InputTest, KeyWaitingActsOnSysopKeysAtOnce) {
    // PgUp while only KeyWaiting polls: acted on, and the keys typed with it are dropped
    ConsoleScan(73);
    Console("ab");
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(Status.TimeAdjust, 5);
    EXPECT_FALSE(ConsoleKeyAvailable());

    ConsoleScan(81); // PgDn
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(Status.TimeAdjust, 0);

    // F2 and Del are not the sysop's: KeyWaiting drops them
    ConsoleScan(60);
    EXPECT_FALSE(KeyWaiting());
    EXPECT_FALSE(ConsoleKeyAvailable());

    // cursor keys and Alt-C are keys for the screen in use: they stay for GetKey
    ConsoleScan(72);
    EXPECT_TRUE(KeyWaiting());
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(GetKey(), 5);
    Console("z");
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(GetKey(), 'z');
}

TEST_F(InputTest, LocalModeLeavesThePortAlone) {
    Caller.LocalMode = true;
    Port().Receive("x");
    EXPECT_FALSE(KeyWaiting());
    Console("y");
    EXPECT_EQ(GetKey(), 'y');
    EXPECT_EQ(Port().Incoming.size(), 1u);
}

TEST_F(InputTest, KeyMovesLastKeyTime) {
    platform::AdvanceClock(30);
    Port().Receive("k");
    GetKey();
    EXPECT_DOUBLE_EQ(In.LastKeyTime, ClockSeconds());
}

TEST_F(InputTest, NoIdleEndWithTimeoutZero) {
    Cfg.InactivityTimeout = 0;
    Caller.TimeLeft = 999; // the time limit is not what is tested here
    platform::AdvanceClock(5 * 3600);
    EXPECT_EQ(ExitCodeOf([] { KeyWaiting(); }), -1);
    Port().Receive("k");
    EXPECT_EQ(ExitCodeOf([] { GetKey(); }), -1);
}

TEST_F(InputTest, IdleCallerIsShownTheDoorLoggedAndEnded) {
    Cfg.InactivityTimeout = 2;
    MoveCursor(1, 24); // what a chat leaves on row 24
    PutString("  Chat Mode" + std::string(46, ' ') + "^W Clears  ^R Redraws");
    double start = ClockSeconds();
    EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
    double waited = ClockSeconds() - start;
    EXPECT_GT(waited, 2.0);
    EXPECT_LT(waited, 2.2);
    EXPECT_NE(Port().Sent.find("You were idle too long."), std::string::npos);
    EXPECT_NE(Screen().RowText(24).find("You were idle too long."), std::string::npos);
    EXPECT_EQ(Screen().RowText(24).find("Redraws"), std::string::npos) << Screen().RowText(24);
    std::string log = Log();
    std::size_t idle = log.find("Caller was idle.");
    ASSERT_NE(idle, std::string::npos) << log;
    EXPECT_NE(log.find("exited ZAV-Vote.", idle), std::string::npos);
}

TEST_F(InputTest, IdleTimeoutStillFiresAcrossMidnight) {
    platform::SetClock({2026, 12, 12, 23, 59, 50, 0, 6});
    In.LastKeyTime = ClockSeconds();
    Cfg.InactivityTimeout = 60;
    platform::AdvanceClock(30); // 00:00:20
    EXPECT_EQ(ExitCodeOf([] { KeyWaiting(); }), -1);
    platform::AdvanceClock(41); // 00:01:01, 71 s idle
    EXPECT_EQ(ExitCodeOf([] { KeyWaiting(); }), 0);
}

TEST_F(InputTest, ClockSetBackDoesNotEndAWaitingCaller) {
    // Summer time ending, or a clock corrected by a second: the caller pressed a key just
    // before, so the idle spell counts from the step back, not as most of a day.
    for (int back : {1, 3600}) {
        SCOPED_TRACE(back);
        platform::SetClock({2026, 10, 25, 3, 0, 0, 0, 0});
        In.LastKeyTime = ClockSeconds();
        Cfg.InactivityTimeout = 60;
        platform::AdvanceClock(-back);
        EXPECT_EQ(ExitCodeOf([] { KeyWaiting(); }), -1);
        platform::AdvanceClock(59);
        EXPECT_EQ(ExitCodeOf([] { KeyWaiting(); }), -1);
        platform::AdvanceClock(2); // 61 s idle since the step
        EXPECT_EQ(ExitCodeOf([] { KeyWaiting(); }), 0);
    }
}

TEST_F(InputTest, CarrierLossDuringAWaitEndsTheSession) {
    Port().Carrier = false;
    EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
    EXPECT_TRUE(Door.CarrierLostFlag);
    EXPECT_NE(Log().find("Carrier lost."), std::string::npos);
}

TEST_F(InputTest, SequenceCutShortGivesEscapeWithoutWaitingOn) {
    Port().Receive("\x1b[");
    std::int64_t start = platform::MonotonicMs();
    EXPECT_EQ(GetKey(), 27);
    EXPECT_LE(platform::MonotonicMs() - start, 45);
    // the caller then hangs up: the next wait ends the session
    Port().Carrier = false;
    EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
}

TEST_F(InputTest, WaitDrawsTheStatusLineAtOnce) {
    Port().Receive("k");
    GetKey();
    EXPECT_NE(Screen().RowText(25).find("Anna Caller"), std::string::npos);
}

} // namespace
} // namespace zv
