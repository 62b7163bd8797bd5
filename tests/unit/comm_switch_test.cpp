// The port driver switch: routing to the selected driver, the fake port, the link's keep-open
// mode, and the end of the program when the caller drops while a byte waits to be sent.
#include "comm/port_switch.h"

#include "comm/fossil.h"
#include "comm/uart.h"
#include "comm_test_pty.h"
#include "fake_port.h"
#include "platform/system.h"
#include "test_support.h"

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

namespace zv {
namespace {

using test::ExitCodeOf;
using test::Pty;
using test::SocketPair;

// Each test starts with the serial driver and then the switch initialised. TearDown clears the
// hangup flag, all state and the COM1 and COM2 device paths, so none of them carry over into the
// next test.
class SwitchTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        UartInit();
        CommInit();
    }
    void TearDown() override {
        // Some tests raise the hangup flag. Clearing it here keeps it from turning the next test's
        // carrier checks false.
        platform::ClearHangupSignal();
        test::ResetAllState();
        ::unsetenv("ZAVVOTE_COM1");
        ::unsetenv("ZAVVOTE_COM2");
        DoorTest::TearDown();
    }
};

// One caller per driver: the link over a socket pair, the serial device over a pty.
struct Caller {
    // A caller writes as the far end (Type), reads what the door sent (Screen) and drops the line
    // (HangUp). Each subclass constructor also selects its driver, so the caller has to be made
    // before CommOpen.
    virtual ~Caller() = default;
    virtual void Type(const std::string& s) = 0;
    virtual std::string Screen() = 0;
    virtual void HangUp() = 0;
};

struct LinkCaller : Caller {
    SocketPair Sp;
    LinkCaller() {
        // One descriptor serves as both the link's input and its output. The caller talks on the
        // pair's other end.
        FossilAttach(Sp.Fd[0], Sp.Fd[0]);
        CommSelectFossil();
    }
    void Type(const std::string& s) override { Sp.CallerWrite(s); }
    std::string Screen() override { return Sp.CallerRead(); }
    void HangUp() override { Sp.CloseCaller(); }
};

struct DeviceCaller : Caller {
    Pty P;
    DeviceCaller() {
        ::setenv("ZAVVOTE_COM1", P.SlavePath.c_str(), 1);
        CommSelectInternal();
    }
    void Type(const std::string& s) override { P.Write(s); }
    std::string Screen() override { return P.ReadAvailable(); }
    void HangUp() override { P.Hangup(); }
};

// Every driver value other than kFossilDriver gets a device caller.
std::unique_ptr<Caller> MakeCaller(std::uint8_t driver) {
    if (driver == kFossilDriver) return std::make_unique<LinkCaller>();
    return std::make_unique<DeviceCaller>();
}

// Pumps until a byte is waiting (the OS may take a moment to pass it on).
bool PumpUntilWaiting() {
    // At most 500 rounds of a pump and a 2 ms sleep, roughly a second, before giving up.
    for (int i = 0; i < 500; ++i) {
        CommPump();
        if (CommByteWaiting()) return true;
        ::poll(nullptr, 0, 2);
    }
    return false;
}

TEST_F(SwitchTest, BothDriversCarryBytesBothWaysAndSeeTheHangUp) {
    for (std::uint8_t driver : {kFossilDriver, kInternalDriver}) {
        SCOPED_TRACE(int(driver));
        auto caller = MakeCaller(driver);
        CommOpen(1);
        ASSERT_TRUE(Port.PortOpenOk);
        CommSetRate(2400);
        EXPECT_TRUE(CommCarrier());
        EXPECT_GE(CommWaitFd(), 0);
        EXPECT_EQ(CommReceive(), 0); // nothing waiting: 0 at once
        EXPECT_FALSE(CommByteWaiting());

        // The explicit length of 10 keeps the embedded NUL and the bytes after it. Constructing
        // from the literal alone would stop at the NUL.
        CommSendString(std::string("\x1B[2J\0\xFFhello", 10));
        CommFlush();
        EXPECT_EQ(caller->Screen(), std::string("\x1B[2J\0\xFFhello", 10));

        caller->Type("y\r");
        ASSERT_TRUE(PumpUntilWaiting());
        EXPECT_EQ(CommReceive(), 'y');
        // The CR may come in a later read than the y, so the test pumps again only when nothing is
        // buffered.
        if (!CommByteWaiting()) PumpUntilWaiting();
        EXPECT_EQ(CommReceive(), '\r');
        EXPECT_EQ(CommReceive(), 0);

        // One pump after the hang-up is enough for both drivers to report no carrier and no
        // descriptor to wait on.
        caller->HangUp();
        CommPump();
        EXPECT_FALSE(CommCarrier());
        EXPECT_EQ(CommWaitFd(), -1);
        CommFlush(); // returns: nothing can leave any more
        CommClose(1);
        // The state is reset and both layers are initialised again, so the second driver starts as
        // SetUp left the first.
        test::ResetAllState();
        UartInit();
        CommInit();
    }
}

TEST_F(SwitchTest, StringsLongerThanTheDriversBuffersArriveWholeAndInOrder) {
    // Strings go to the drivers in pieces (the link's send chunk, the device's transmit ring):
    // each length ends at another place in them, after a few single bytes have gone first.
    const std::string text = test::Pattern(30000);
    for (std::uint8_t driver : {kFossilDriver, kInternalDriver}) {
        for (std::size_t length : {std::size_t{1}, std::size_t{2047}, std::size_t{2048},
                                   std::size_t{4095}, std::size_t{4096}, std::size_t{9000}}) {
            SCOPED_TRACE(testing::Message() << int(driver) << " " << length);
            auto caller = MakeCaller(driver);
            CommOpen(1);
            ASSERT_TRUE(Port.PortOpenOk);
            // The two strings cover [0, length) and [length, 3*length), so the caller should see
            // "<>" followed by the first 3*length pattern bytes. For length 2048 that is 2 + 2048
            // + 4096 = 6146 bytes.
            const std::string want = "<>" + text.substr(0, 3 * length);
            // The caller reads meanwhile: a pty nobody reads takes only a few KB.
            std::string got;
            std::thread reader([&] {
                // After 10 seconds the reader stops, so lost bytes fail the comparison instead of
                // hanging the test.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (got.size() < want.size() && std::chrono::steady_clock::now() < end)
                    got += caller->Screen();
            });
            CommSend('<');
            CommSend('>');
            CommSendString(std::string_view(text).substr(0, length));
            CommSendString(std::string_view(text).substr(length, 2 * length));
            CommFlush();
            // The join must come before the comparison, because the reader thread writes got.
            reader.join();
            EXPECT_EQ(got, want);
            CommClose(1);
            test::ResetAllState();
            UartInit();
            CommInit();
        }
    }
}

TEST_F(SwitchTest, HangupSignalMeansNoCarrierOnEveryDriver) {
    for (std::uint8_t driver : {kFossilDriver, kInternalDriver}) {
        auto caller = MakeCaller(driver);
        CommOpen(1);
        ASSERT_TRUE(Port.PortOpenOk);
        EXPECT_TRUE(CommCarrier());
        // Raising the flag alone turns carrier off, even though the caller is still connected.
        platform::RaiseHangupFlag();
        EXPECT_FALSE(CommCarrier()) << int(driver);
        platform::ClearHangupSignal();
        CommClose(1);
    }
    // The flag also overrides the fake port, which otherwise reports carrier.
    InstallFakePort();
    platform::RaiseHangupFlag();
    EXPECT_FALSE(CommCarrier());
}

TEST_F(SwitchTest, AnyOtherDriverValueMakesEveryOperationDoNothing) {
    LinkCaller link;
    // The value 2 names neither the link nor the device. Open fails without initialising the link,
    // the typed k is never taken in, and the x neither reaches the caller nor waits in
    // Link.Pending.
    Port.PortDriver = 2;
    CommOpen(1);
    EXPECT_FALSE(Port.PortOpenOk);
    EXPECT_FALSE(Link.Initialised);
    link.Type("k");
    CommSetRate(2400);
    CommSend('x');
    CommFlush();
    CommPump();
    EXPECT_FALSE(CommByteWaiting());
    EXPECT_EQ(CommReceive(), 0);
    EXPECT_FALSE(CommCarrier());
    EXPECT_EQ(CommWaitFd(), -1);
    CommClose(1);
    EXPECT_EQ(link.Screen(), "");
    EXPECT_TRUE(Link.Pending.empty());
}

TEST_F(SwitchTest, KeepOpenReportsSuccessWithoutInitialising) {
    // Descriptors that are not open: initialising would fail, keeping them open does not ask.
    FossilAttach(900, 901);
    CommSelectFossil();
    CommOpen(1);
    EXPECT_FALSE(Port.PortOpenOk);
    // With keep-open, the same open succeeds without touching the descriptors. It only records the
    // port zero-based, so port 1 becomes 0 and port 3 becomes 2.
    Port.FossilKeepOpen = true;
    CommOpen(1);
    EXPECT_TRUE(Port.PortOpenOk);
    EXPECT_FALSE(Link.Initialised);
    EXPECT_EQ(Port.FossilPort, 0);
    CommOpen(3);
    EXPECT_EQ(Port.FossilPort, 2);
}

TEST_F(SwitchTest, InternalDriverOpensOnePortAndRefusesWhatItCannotOpen) {
    Pty com1, com2;
    ::setenv("ZAVVOTE_COM1", com1.SlavePath.c_str(), 1);
    ::setenv("ZAVVOTE_COM2", com2.SlavePath.c_str(), 1);
    CommOpen(1);
    EXPECT_TRUE(Port.PortOpenOk);
    CommOpen(2); // every open port is closed first
    EXPECT_TRUE(Port.PortOpenOk);
    EXPECT_FALSE(Uart.Ports[0].Open);
    EXPECT_TRUE(Uart.Ports[1].Open);
    EXPECT_EQ(Port.CurrentPort, 2);
    // Port 5 has no device path, so the open fails.
    CommOpen(5);
    EXPECT_FALSE(Port.PortOpenOk);
    ::setenv("ZAVVOTE_COM1", "/nonexistent/tty", 1);
    CommOpen(1);
    EXPECT_FALSE(Port.PortOpenOk);
    EXPECT_FALSE(CommCarrier()); // no device, no caller
}

TEST_F(SwitchTest, CallerDroppingWhileASendWaitsEndsTheProgramWithCodeZero) {
    DeviceCaller caller;
    CommOpen(1);
    ASSERT_TRUE(Port.PortOpenOk);
    caller.HangUp();
    // The transmit ring fills; the next byte waits, finds no carrier and ends the program.
    EXPECT_EQ(ExitCodeOf([] {
                  // The loop sends well past the point where the ring fills. The lambda must end
                  // with exit code 0, not return normally.
                  for (int i = 0; i < 10000; ++i)
                      CommSend('x');
              }),
              0);
}

TEST_F(SwitchTest, FakeTakesEveryOperationWhateverTheDriver) {
    // The value 7 shows that the fake takes over even for a driver value that is in no table. With
    // OpenOk false the open fails, yet CurrentPort is still set.
    for (std::uint8_t driver : {kFossilDriver, kInternalDriver, std::uint8_t{7}}) {
        SCOPED_TRACE(int(driver));
        Port.PortDriver = driver;
        FakePort& f = InstallFakePort();
        f.OpenOk = false;
        CommOpen(2);
        EXPECT_EQ(Port.CurrentPort, 2);
        EXPECT_FALSE(Port.PortOpenOk);
        CommSetRate(9600);
        CommSendString("hi");
        f.Receive("ab");
        EXPECT_TRUE(CommByteWaiting());
        EXPECT_EQ(CommReceive(), 'a');
        EXPECT_EQ(CommReceive(), 'b');
        EXPECT_EQ(CommReceive(), 0);
        EXPECT_TRUE(CommCarrier());
        f.Carrier = false;
        EXPECT_FALSE(CommCarrier());
        CommPump();
        CommFlush();
        CommPurgeOutput();
        CommClose(2);
        EXPECT_EQ(f.Sent, "hi");
        // Only the explicit CommPump counted. CommByteWaiting and CommReceive did not pump the
        // fake.
        EXPECT_EQ(f.Pumps, 1);
        // Calls logs only open, rate, flush, purge and close, in order. Sends go to Sent and pumps
        // to Pumps.
        EXPECT_EQ(f.Calls, (std::vector<std::string>{"Open 2", "SetRate 9600", "Flush",
                                                     "PurgeOutput", "Close 2"}));
    }
    // Resetting all state also uninstalls the fake.
    test::ResetAllState();
    EXPECT_EQ(ActiveFakePort(), nullptr);
}

TEST_F(SwitchTest, ResettingTheSwitchGivesTheOperationsBackToTheDriverTable) {
    LinkCaller link;
    InstallFakePort();
    // Resetting the switch drops the fake, so the next operations go to the selected link.
    ResetPortSwitch();
    EXPECT_EQ(ActiveFakePort(), nullptr);
    CommSelectFossil();
    CommOpen(1);
    ASSERT_TRUE(Port.PortOpenOk);
    CommSendString("on the link");
    CommFlush();
    EXPECT_EQ(link.Screen(), "on the link");
}

TEST_F(SwitchTest, FakeBlockedSendWithoutCarrierEndsOnlyOnTheInternalDriver) {
    FakePort& f = InstallFakePort();
    f.SendBlocked = true;
    f.Carrier = false;
    CommSelectFossil();
    // With the link selected, the blocked send without carrier yields -1 rather than exit code 0.
    // The byte is still recorded as sent.
    EXPECT_EQ(ExitCodeOf([] { CommSend('a'); }), -1);
    CommSelectInternal();
    EXPECT_EQ(ExitCodeOf([] { CommSend('b'); }), 0);
    // The byte sent under the internal driver never reached Sent.
    EXPECT_EQ(f.Sent, "a");
}

} // namespace
} // namespace zv
