// Telnet mode of the link: the opening request for character mode, negotiations and
// subnegotiations taken out of the key stream with the right answers (and no loops), IAC IAC
// as one 0xFF byte both ways, CR NUL and CR LF as one Enter; and the byte stream left alone
// without telnet mode.
#include "comm/fossil.h"
#include "comm/link_filter.h"
#include "comm/port_switch.h"
#include "comm_test_pty.h"
#include "fake_port.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace zv {
namespace {

// These are the telnet command bytes as chars, so they can sit in Bytes lists beside ordinary
// characters.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb', SB = '\xfa',
               SE = '\xf0', NOP = '\xf1';
// These are the telnet option numbers the cases use.
constexpr char BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// Building from a brace list keeps NUL bytes, which would end a C string literal.
std::string Bytes(std::initializer_list<char> b) {
    return std::string(b);
}

struct Decoded {
    std::string Keys;
    std::string Replies;
};

// Feeds raw bytes one at a time, as they may arrive split anywhere.
Decoded Feed(const std::string& raw) {
    Decoded d;
    for (char c : raw)
        FilterIncoming(static_cast<std::uint8_t>(c), d.Replies);
    // Keys decoded over all the bytes are moved out and cleared, so the next Feed starts with
    // none. Replies holds only what this feed produced.
    d.Keys.assign(Filter.Keys.begin(), Filter.Keys.end());
    Filter.Keys.clear();
    return d;
}

class TelnetTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        CommInit();
        // Telnet mode is on for every test here unless the test turns it off.
        Filter.Telnet = true;
    }
};

TEST_F(TelnetTest, KeyStreamAndAnswers) {
    struct Case {
        const char* What;
        std::string Raw;
        std::string Keys;
        std::string Replies;
    };
    // The cases that feed the same request twice and expect one answer show that the filter
    // remembers option state. Because of that, a client repeating itself cannot start a reply
    // loop.
    const std::vector<Case> cases = {
        {"plain text", "ab1", "ab1", ""},
        {"IAC IAC is one 0xFF byte", Bytes({'a', IAC, IAC, 'b'}), Bytes({'a', IAC, 'b'}), ""},
        {"other commands carry nothing", Bytes({IAC, NOP, 'x'}), "x", ""},
        {"the client agreeing to our offer gets no answer", Bytes({IAC, DO, ECHO_, IAC, DO, SGA}),
         "", ""},
        {"an option we do not know is refused", Bytes({IAC, DO, TTYPE, 'k'}), "k",
         Bytes({IAC, WONT, TTYPE})},
        {"the client's offers we do not want are refused",
         Bytes({IAC, WILL, NAWS, IAC, WILL, ECHO_}), "",
         Bytes({IAC, DONT, NAWS, IAC, DONT, ECHO_})},
        {"binary and go-ahead from the client are accepted once",
         Bytes({IAC, WILL, SGA, IAC, WILL, SGA, IAC, WILL, BINARY}), "",
         Bytes({IAC, DO, SGA, IAC, DO, BINARY})},
        {"binary from us on request", Bytes({IAC, DO, BINARY, IAC, DO, BINARY}), "",
         Bytes({IAC, WILL, BINARY})},
        {"switching echo off is confirmed once", Bytes({IAC, DONT, ECHO_, IAC, DONT, ECHO_}), "",
         Bytes({IAC, WONT, ECHO_})},
        {"a refusal of what is off needs no answer", Bytes({IAC, WONT, TTYPE, IAC, DONT, NAWS}), "",
         ""},
        {"a subnegotiation is skipped whole, doubled 0xFF included",
         Bytes({IAC, SB, NAWS, 0, 80, IAC, IAC, 25, IAC, SE, 'z'}), "z", ""},
        {"a subnegotiation never closed ends at the next command",
         Bytes({IAC, SB, TTYPE, 1, IAC, DO, NAWS, 'q'}), "q", Bytes({IAC, WONT, NAWS})},
        {"CR NUL is one Enter", Bytes({'\r', 0, 'a'}), "\ra", ""},
        {"CR LF is one Enter", "\r\nb", "\rb", ""},
        {"CR CR is two", "\r\r\n", "\r\r", ""},
        {"a lone NUL or LF is a byte", Bytes({0, '\n'}), Bytes({0, '\n'}), ""},
        {"a command between CR and NUL keeps the pair", Bytes({'\r', IAC, NOP, 0}), "\r", ""},
    };
    for (const Case& c : cases) {
        // The filter restarts and greets before every case, so it has already offered ECHO and
        // SGA. That is why DO ECHO and DO SGA get no answer.
        RestartLinkFilter();
        TelnetGreeting();
        const Decoded d = Feed(c.Raw);
        EXPECT_EQ(d.Keys, c.Keys) << c.What;
        EXPECT_EQ(d.Replies, c.Replies) << c.What;
    }
}

TEST_F(TelnetTest, ThroughTheSwitchOnTheFakePort) {
    FakePort& fake = InstallFakePort();
    // Opening in telnet mode sends the offers. Sent is cleared afterwards, so the later checks see
    // only new output.
    CommOpen(1);
    EXPECT_EQ(fake.Sent, Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA})) << "asks for character mode";
    fake.Sent.clear();

    // Outgoing 0xFF is doubled; everything else passes.
    CommSendString(Bytes({'a', IAC, '\r', '\n', '\x1b', '['}));
    EXPECT_EQ(fake.Sent, Bytes({'a', IAC, IAC, '\r', '\n', '\x1b', '['}));
    fake.Sent.clear();

    // A negotiation split over two arrivals; the answer goes back at once, raw.
    fake.Receive(Bytes({IAC, DO}));
    // Half a negotiation is held inside the filter, so no key is waiting yet.
    EXPECT_FALSE(CommByteWaiting());
    // These bytes complete DO TTYPE, then CR NUL folds to one CR and IAC IAC to one 0xFF.
    fake.Receive(Bytes({TTYPE, '\r', 0, IAC, IAC}));
    ASSERT_TRUE(CommByteWaiting());
    EXPECT_EQ(CommReceive(), '\r');
    EXPECT_EQ(CommReceive(), 0xFF);
    EXPECT_FALSE(CommByteWaiting());
    EXPECT_EQ(CommReceive(), 0) << "nothing waiting reads as 0";
    EXPECT_EQ(fake.Sent, Bytes({IAC, WONT, TTYPE}));
}

TEST_F(TelnetTest, WithoutTelnetModeTheStreamIsLeftAlone) {
    Filter.Telnet = false;
    FakePort& fake = InstallFakePort();
    CommOpen(1);
    // Without telnet mode, opening sends no offers, and both directions pass IAC, CR NUL and the
    // rest byte for byte.
    EXPECT_EQ(fake.Sent, "");
    const std::string raw = Bytes({IAC, DO, TTYPE, '\r', 0, IAC, IAC});
    CommSendString(raw);
    EXPECT_EQ(fake.Sent, raw);
    fake.Receive(raw);
    std::string got;
    while (CommByteWaiting())
        got.push_back(static_cast<char>(CommReceive()));
    EXPECT_EQ(got, raw);
}

TEST_F(TelnetTest, OverARealSocketWithTheLinkDriver) {
    test::SocketPair sp;
    CommSelectFossil();
    FossilAttach(sp.Fd[0], sp.Fd[0]);
    CommOpen(1);
    ASSERT_TRUE(Port.PortOpenOk);
    // The test pumps once, then the caller reads the greeting from the socket.
    CommPump();
    EXPECT_EQ(sp.CallerRead(), Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA}));

    sp.CallerWrite(Bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, 'y', '\r', 0}));
    std::string keys;
    // Up to 50 rounds of a 5 ms sleep and a pump, stopping once both keys have come through the
    // socket.
    for (int i = 0; i < 50 && keys.size() < 2; ++i) {
        ::poll(nullptr, 0, 5);
        CommPump();
        while (CommByteWaiting())
            keys.push_back(static_cast<char>(CommReceive()));
    }
    EXPECT_EQ(keys, "y\r");
    // After another pump the caller sees only the refusal of NAWS. The subnegotiation got no
    // answer.
    CommPump();
    EXPECT_EQ(sp.CallerRead(), Bytes({IAC, DONT, NAWS}));
    CommClose(1);
}

} // namespace
} // namespace zv
