// The standard-input link driver over socket pairs, pipes and a pty.
#include "comm/fossil.h"

#include "comm/link_filter.h"
#include "comm/port_switch.h"
#include "comm_test_pty.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/system.h"
#include "test_support.h"

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <vector>

namespace zv {
namespace {

using test::Pattern;
using test::Pty;
using test::SocketPair;

TEST(FossilRateCodes, ThreeRateBitsOverEightNOne) {
    struct Case {
        std::int32_t Rate;
        std::uint8_t Code;
    };
    const Case cases[] = {
        {300, 0x43},    {600, 0x63},   {1200, 0x83},  {2400, 0xA3},  {4800, 0xC3},
        {9600, 0xE3},   {19200, 0x03}, {38400, 0x23}, {57600, 0x43}, {76800, 0x63},
        {115200, 0x83}, {14400, 0x03}, {0, 0x03},     {-2400, 0x03}, {28800, 0x03},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FossilRateCode(c.Rate), c.Code) << c.Rate;
}

class LinkTest : public test::DoorTest {
  protected:
    void TearDown() override {
        platform::ClearHangupSignal();
        test::ResetAllState();
        DoorTest::TearDown();
    }
    // Pumps until pred holds (the OS may take a moment to move bytes between the ends).
    template <class F> static bool PumpUntil(F pred) {
        for (int i = 0; i < 500; ++i) {
            FossilPump();
            if (pred()) return true;
            ::poll(nullptr, 0, 2);
        }
        return false;
    }
};

TEST_F(LinkTest, InitialisationAnswersOnlyWhenBothStreamsAreOpen) {
    SocketPair sp;
    FossilAttach(sp.Fd[0], sp.Fd[0]);
    EXPECT_EQ(FossilInit(0), kFossilAnswer);

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    FossilAttach(p[1], p[0]); // input that cannot be read, output that cannot be written
    EXPECT_EQ(FossilInit(0), 0);
    FossilAttach(p[0], p[1]);
    EXPECT_EQ(FossilInit(0), kFossilAnswer);
    ::close(p[0]);
    ::close(p[1]);
    EXPECT_EQ(FossilInit(0), 0); // closed descriptors
}

TEST_F(LinkTest, ReceivesEveryByteInOrderAndNeverBlocks) {
    SocketPair sp;
    FossilAttach(sp.Fd[0], sp.Fd[0]);
    ASSERT_EQ(FossilInit(0), kFossilAnswer);
    EXPECT_EQ(FossilStatus(0), kFossilCarrier); // carrier, nothing waiting
    FossilPump();
    EXPECT_EQ(FossilStatus(0) & kFossilDataWaiting, 0);

    // NULs, 0xFF and a half escape sequence are bytes like any other.
    const std::string in = std::string("\0\xFF\x1B[", 4) + Pattern(9000, 4);
    std::string got;
    std::thread caller([&] { sp.CallerWrite(in); });
    PumpUntil([&] {
        while (FossilStatus(0) & kFossilDataWaiting)
            got.push_back(char(FossilReceive(0)));
        return got.size() >= in.size();
    });
    caller.join();
    EXPECT_EQ(got, in);
    EXPECT_EQ(FossilStatus(0), kFossilCarrier);
}

TEST_F(LinkTest, SendWaitsForTheCallerAndFlushDeliversEverything) {
    SocketPair sp;
    FossilAttach(sp.Fd[0], sp.Fd[0]);
    ASSERT_EQ(FossilInit(0), kFossilAnswer);
    // Far more than the socket buffers: sending has to wait for the caller to read.
    const std::string out = Pattern(1 << 20, 6);
    std::string got;
    std::thread caller([&] {
        char buf[4096];
        while (got.size() < out.size()) {
            ssize_t n = ::read(sp.Fd[1], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    for (char c : out)
        FossilSend(0, static_cast<std::uint8_t>(c));
    FossilFlushOutput(0);
    caller.join();
    EXPECT_EQ(got.size(), out.size());
    EXPECT_TRUE(got == out);
    EXPECT_TRUE(Link.Pending.empty());
}

// A host that decodes each read of its pty on its own shows a character cut between two
// writes as garbage: no write of the link ends inside a UTF-8 character (/U) or a telnet
// command (/T). A packet socket keeps each write as one record, so the writes can be seen.
TEST_F(LinkTest, NoWriteEndsInsideACharacterOrATelnetCommand) {
    struct Case {
        const char* Name;
        bool Telnet, Utf8;
    };
    // Box characters (three UTF-8 bytes each), 0xFF (doubled under telnet, two UTF-8 bytes),
    // plain text and escape sequences, well past the link's write chunk.
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += std::string("\xC4\xFF\x1b[1;37mab\xB3", 10);
    for (const Case& c : {Case{"utf-8", false, true}, Case{"telnet", true, false},
                          Case{"telnet and utf-8", true, true}}) {
        SCOPED_TRACE(c.Name);
        int fd[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd), 0);
        RestartLinkFilter();
        Filter.Telnet = c.Telnet;
        Filter.Utf8 = c.Utf8;
        CommSelectFossil();
        FossilAttach(fd[0], fd[0]);
        ASSERT_EQ(FossilInit(0), kFossilAnswer);
        std::vector<std::string> writes;
        std::thread caller([&] {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::recv(fd[1], buf, sizeof buf, 0);
                if (n <= 0) break;
                writes.emplace_back(buf, static_cast<std::size_t>(n));
            }
        });
        for (int k = 0; k < 3; ++k) {
            CommSendString(text);
            for (char ch : std::string_view(text).substr(0, 700)) // byte by byte too
                CommSend(static_cast<std::uint8_t>(ch));
        }
        FossilFlushOutput(0);
        ::shutdown(fd[0], SHUT_WR);
        caller.join();
        ::close(fd[0]);
        ::close(fd[1]);
        ASSERT_GT(writes.size(), 3u) << "the output must need several writes";
        for (std::size_t w = 0; w < writes.size(); ++w) {
            const std::string& out = writes[w];
            if (c.Utf8) {
                // Telnet's doubled 0xFF cannot occur in UTF-8: every write is whole UTF-8.
                EXPECT_TRUE(IsValidUtf8(out)) << "write " << w << " of " << writes.size();
            } else {
                // Every 0xFF goes out doubled: a write never ends on half of a pair.
                std::size_t run = 0;
                for (std::size_t i = out.size(); i > 0 && out[i - 1] == '\xFF'; --i)
                    ++run;
                EXPECT_EQ(run % 2, 0u) << "write " << w << " of " << writes.size();
            }
        }
    }
}

TEST_F(LinkTest, HangUpOfEitherStreamIsCarrierLoss) {
    struct Case {
        const char* Name;
        bool CloseInput; // else the caller stops reading the output
    };
    for (const Case c : {Case{"end of input", true}, Case{"broken output", false}}) {
        int in[2], out[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        FossilAttach(in[0], out[1]);
        ASSERT_EQ(FossilInit(0), kFossilAnswer) << c.Name;
        ASSERT_EQ(::write(in[1], "k", 1), 1);
        if (c.CloseInput)
            ::close(in[1]);
        else
            ::close(out[0]);
        // A write to the broken pipe must neither raise SIGPIPE nor hang.
        for (int i = 0; i < 5000; ++i)
            FossilSend(0, 'x');
        FossilFlushOutput(0);
        FossilPump();
        FossilPump();
        EXPECT_EQ(FossilStatus(0) & kFossilCarrier, 0) << c.Name;
        EXPECT_EQ(FossilWaitFd(), -1) << c.Name;
        // The byte that came before the hang-up is still there.
        EXPECT_TRUE(FossilStatus(0) & kFossilDataWaiting) << c.Name;
        EXPECT_EQ(FossilReceive(0), 'k') << c.Name;
        EXPECT_EQ(FossilReceive(0), 0) << c.Name; // nothing more will come
        ::close(in[0]);
        ::close(out[1]);
        if (!c.CloseInput) ::close(in[1]);
        if (c.CloseInput) ::close(out[0]);
    }
}

TEST_F(LinkTest, HangupSignalIsCarrierLoss) {
    SocketPair sp;
    FossilAttach(sp.Fd[0], sp.Fd[0]);
    ASSERT_EQ(FossilInit(0), kFossilAnswer);
    EXPECT_GE(FossilWaitFd(), 0);
    platform::RaiseHangupFlag();
    EXPECT_EQ(FossilStatus(0) & kFossilCarrier, 0);
    EXPECT_EQ(FossilWaitFd(), -1);
    FossilSend(0, 'x');
    FossilFlushOutput(0); // returns although nothing can be sent any more
}

TEST_F(LinkTest, PurgesDropWhatIsBuffered) {
    SocketPair sp;
    FossilAttach(sp.Fd[0], sp.Fd[0]);
    ASSERT_EQ(FossilInit(0), kFossilAnswer);
    sp.CallerWrite("old keys");
    ASSERT_TRUE(PumpUntil([] { return Link.Received.size() == 8; }));
    FossilSend(0, 'a');
    FossilPurgeInput(0);
    FossilPurgeOutput(0);
    EXPECT_EQ(FossilStatus(0) & kFossilDataWaiting, 0);
    FossilFlushOutput(0);
    EXPECT_EQ(sp.CallerRead(), "");
    sp.CallerWrite("new");
    ASSERT_TRUE(PumpUntil([] { return Link.Received.size() == 3; }));
    EXPECT_EQ(FossilReceive(0), 'n');
}

class TtyLinkTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        slave_ = ::open(pty_.SlavePath.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        ASSERT_EQ(::tcgetattr(slave_, &found_), 0);
        FossilAttach(slave_, slave_);
    }
    void TearDown() override {
        LinkTest::TearDown();
        ::close(slave_);
    }
    termios Modes() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave_, &t), 0);
        return t;
    }
    bool ModesAsFound() const {
        termios t = Modes();
        return t.c_iflag == found_.c_iflag && t.c_oflag == found_.c_oflag &&
               t.c_cflag == found_.c_cflag && t.c_lflag == found_.c_lflag &&
               std::memcmp(t.c_cc, found_.c_cc, sizeof t.c_cc) == 0 &&
               ::cfgetospeed(&t) == ::cfgetospeed(&found_);
    }
    Pty pty_;
    int slave_ = -1;
    termios found_{};
};

TEST_F(TtyLinkTest, RawForTheSessionAndBackAsFoundAtTheEnd) {
    ASSERT_EQ(FossilInit(0), kFossilAnswer);
    termios t = Modes();
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_iflag & ICRNL);
    // No CR/LF translation either way.
    pty_.Write("a\r");
    FossilSend(0, '\n');
    FossilFlushOutput(0);
    EXPECT_EQ(pty_.ReadAvailable(), "\n");
    std::string got;
    ASSERT_TRUE(PumpUntil([&] {
        while (FossilStatus(0) & kFossilDataWaiting)
            got.push_back(char(FossilReceive(0)));
        return got.size() >= 2;
    }));
    EXPECT_EQ(got, "a\r");
    FossilDeinit(0);
    EXPECT_TRUE(ModesAsFound());
}

TEST_F(TtyLinkTest, ProgramEndPutsTheTtyBack) {
    ASSERT_EQ(FossilInit(0), kFossilAnswer);
    EXPECT_FALSE(ModesAsFound());
    EXPECT_EQ(test::ExitCodeOf([] { platform::EndProgram(0); }), 0);
    EXPECT_TRUE(ModesAsFound());
}

TEST_F(TtyLinkTest, RateIsSetOnTheTtyItself) {
    ASSERT_EQ(FossilInit(0), kFossilAnswer);
    struct Case {
        std::int32_t Rate;
        speed_t Speed;
    };
    // 57600 and 115200 share their codes with 300 and 1200; the tty still gets the real rate.
    for (const Case c :
         {Case{2400, B2400}, Case{57600, B57600}, Case{115200, B115200}, Case{14400, B9600}}) {
        FossilSetRate(0, c.Rate);
        EXPECT_EQ(Link.RateCode, FossilRateCode(c.Rate));
        termios t = Modes();
        EXPECT_EQ(::cfgetospeed(&t), c.Speed) << c.Rate;
    }
}

TEST_F(TtyLinkTest, KeepOpenLeavesTheLinkExactlyAsTheBbsLeftIt) {
    Port.FossilKeepOpen = true;
    CommSelectFossil();
    CommOpen(1);
    EXPECT_TRUE(Port.PortOpenOk);
    CommSetRate(2400);
    CommSend('x');
    CommFlush();
    EXPECT_EQ(pty_.ReadAvailable(), "x");
    EXPECT_TRUE(ModesAsFound());
    EXPECT_FALSE(Link.Initialised);
}

} // namespace
} // namespace zv
