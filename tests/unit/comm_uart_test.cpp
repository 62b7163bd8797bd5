// The serial-device driver: its arithmetic, the ring discipline, and real traffic over a pty.
#include "comm/uart.h"

#include "comm_test_pty.h"
#include "test_support.h"

#include <atomic>
#include <cstdlib>
#include <termios.h>
#include <thread>

namespace zv {
namespace {

using test::Pattern;
using test::Pty;

TEST(UartArithmetic, DivisorRoundsAndClampsTheRate) {
    struct Case {
        std::int32_t Rate;
        std::uint16_t Divisor;
    };
    const Case cases[] = {
        {2400, 48}, {300, 384}, {115200, 1}, {0, 384},     {110, 384},
        {-5, 384},  {14400, 8}, {76800, 2},  {1000000, 1}, {1000, 115},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UartDivisor(c.Rate), c.Divisor) << c.Rate;
}

TEST(UartArithmetic, LineControlFromDataParityAndStopBits) {
    struct Case {
        std::uint8_t Data;
        char Parity;
        std::uint8_t Stop;
        std::uint8_t Lcr;
    };
    const Case cases[] = {
        {8, 'N', 1, 0x03}, {7, 'N', 1, 0x02}, {5, 'N', 1, 0x00}, {8, 'E', 1, 0x1B},
        {8, 'e', 1, 0x1B}, {8, 'O', 2, 0x0F}, {7, 'm', 1, 0x2A}, {8, 'S', 1, 0x3B},
        {9, 'N', 3, 0x03}, {4, 'x', 0, 0x03},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UartLineControl(c.Data, c.Parity, c.Stop), c.Lcr)
            << int(c.Data) << c.Parity << int(c.Stop);
}

class UartPtyTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        ::setenv("ZAVVOTE_COM1", pty_.SlavePath.c_str(), 1);
        UartInit();
        ASSERT_TRUE(UartOpen(1, 2048, 2048));
    }
    void TearDown() override {
        test::ResetAllState();
        ::unsetenv("ZAVVOTE_COM1");
        DoorTest::TearDown();
    }
    const UartPort& P() const { return Uart.Ports[0]; }
    Pty pty_;
};

TEST_F(UartPtyTest, ReceiveRingHoldsItsSizeDropsTheNextAndWrapsInOrder) {
    for (int i = 0; i < 2048; ++i)
        UartStoreReceived(1, static_cast<std::uint8_t>(i));
    EXPECT_TRUE(P().Status & RxFull);
    EXPECT_EQ(UartBufferFree(1), 0);
    UartStoreReceived(1, 0xEE); // no room: dropped
    std::string got;
    while (UartByteWaiting(1))
        got.push_back(static_cast<char>(UartReadByte(1)));
    ASSERT_EQ(got.size(), 2048u);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(got[i]), i & 0xFF) << i;
    EXPECT_TRUE(P().Status & RxEmpty);
    EXPECT_FALSE(P().Status & RxFull);
    EXPECT_EQ(UartReadByte(1), 0);
    EXPECT_EQ(UartBufferFree(1), 2048);

    // The indices now stand at the end: the next bytes wrap round to slot 0 and on.
    const std::string more = Pattern(300, 3);
    for (char c : more)
        UartStoreReceived(1, static_cast<std::uint8_t>(c));
    EXPECT_EQ(UartBufferFree(1), 2048 - 300);
    std::string back;
    while (UartByteWaiting(1))
        back.push_back(static_cast<char>(UartReadByte(1)));
    EXPECT_EQ(back, more);
}

TEST_F(UartPtyTest, TransmitRingFullWaitsAndNeverDropsAByte) {
    // Nothing is pumped until the ring is full; the next byte waits for room instead of
    // being dropped.
    const std::string data = Pattern(2049);
    for (int i = 0; i < 2048; ++i)
        UartWriteByte(1, static_cast<std::uint8_t>(data[i]));
    EXPECT_TRUE(P().Status & TxFull);
    EXPECT_TRUE(UartTransmitterBusy(1));
    UartWriteByte(1, static_cast<std::uint8_t>(data[2048]));
    UartWaitUntilSent(1);
    EXPECT_EQ(pty_.ReadAvailable(), data);
}

TEST_F(UartPtyTest, PurgeEmptiesTheRingsItsLetterNames) {
    struct Case {
        char Letter;
        bool Input, Output;
    };
    const Case cases[] = {{'I', true, false}, {'i', true, false}, {'O', false, true},
                          {'o', false, true}, {'B', true, true},  {'b', true, true},
                          {'X', false, false}};
    for (const auto& c : cases) {
        UartPurge(1, 'B');
        for (int i = 0; i < 10; ++i) {
            UartStoreReceived(1, 'r');
            UartWriteByte(1, 't');
        }
        UartPurge(1, c.Letter);
        EXPECT_EQ(UartByteWaiting(1), !c.Input) << c.Letter;
        EXPECT_EQ(UartBufferFree(1), c.Input ? 2048 : 2038) << c.Letter;
        EXPECT_EQ((P().Status & TxEmpty) != 0, c.Output) << c.Letter;
    }
    UartPurge(1, 'B');
    UartWaitUntilSent(1);
    EXPECT_EQ(pty_.ReadAvailable(), ""); // purged output never reaches the line
}

TEST_F(UartPtyTest, BytesBothWaysInOrderBeyondTheRingSize) {
    // Caller to door: more than the ring holds; what does not fit waits in the device until
    // the door has read, so nothing is lost.
    const std::string in = Pattern(3000, 1);
    pty_.Write(in);
    for (int tries = 0; UartBufferFree(1) > 0 && tries < 500; ++tries) {
        UartPump(1);
        ::poll(nullptr, 0, 2);
    }
    EXPECT_TRUE(P().Status & RxFull); // full until the door reads
    std::string got;
    for (int tries = 0; got.size() < in.size() && tries < 500; ++tries) {
        while (UartByteWaiting(1))
            got.push_back(static_cast<char>(UartReadByte(1)));
        UartPump(1);
        if (!UartByteWaiting(1)) ::poll(nullptr, 0, 2);
    }
    EXPECT_EQ(got, in);

    // Door to caller.
    const std::string out = Pattern(5000, 2);
    for (char c : out)
        UartWriteByte(1, static_cast<std::uint8_t>(c));
    UartWaitUntilSent(1);
    EXPECT_EQ(pty_.ReadAvailable(), out);
}

TEST_F(UartPtyTest, WaitUntilSentReturnsOnlyAfterTheLastByteLeft) {
    // More than the pty can buffer, read slowly by the caller: the writes and the final wait
    // have to wait for the caller, and once the wait returns every byte can be read.
    const std::string out = Pattern(200000, 5);
    std::atomic<bool> stop{false};
    std::string readByCaller;
    std::thread caller([&] {
        ::poll(nullptr, 0, 100);
        char buf[512];
        while (!stop) {
            pollfd p{pty_.Master, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                ssize_t n = ::read(pty_.Master, buf, sizeof buf);
                if (n > 0) readByCaller.append(buf, static_cast<std::size_t>(n));
            }
            ::poll(nullptr, 0, 1);
        }
    });
    for (char c : out)
        UartWriteByte(1, static_cast<std::uint8_t>(c));
    UartWaitUntilSent(1);
    EXPECT_TRUE(P().Status & TxEmpty);
    stop = true;
    caller.join();
    readByCaller += pty_.ReadAvailable(0);
    EXPECT_EQ(readByCaller.size(), out.size());
    EXPECT_EQ(readByCaller, out);
}

TEST_F(UartPtyTest, HangupIsCarrierLoss) {
    EXPECT_TRUE(UartCarrier(1)); // a pty has no modem lines: carrier until it hangs up
    EXPECT_FALSE(UartClearToSendLow(1));
    EXPECT_GE(UartFd(1), 0);
    pty_.Write("xy");
    for (int tries = 0; UartBufferFree(1) > 2046 && tries < 200; ++tries) {
        UartPump(1);
        ::poll(nullptr, 0, 2);
    }
    pty_.Hangup();
    UartPump(1);
    // Bytes that arrived before the hang-up are still delivered.
    EXPECT_EQ(UartReadByte(1), 'x');
    EXPECT_EQ(UartReadByte(1), 'y');
    UartPump(1);
    EXPECT_FALSE(UartCarrier(1));
    EXPECT_EQ(UartFd(1), -1);
    // Neither waiting for output nor writing hangs on a line that has gone.
    for (int i = 0; i < 3000; ++i)
        UartWriteByte(1, 'z');
    UartWaitUntilSent(1);
}

TEST_F(UartPtyTest, SetLineProgramsTheDeviceAndPurges) {
    UartStoreReceived(1, 'q');
    UartSetLine(1, 2400, 7, 'e', 2);
    EXPECT_FALSE(UartByteWaiting(1));
    termios t{};
    ASSERT_EQ(::tcgetattr(P().Fd, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B2400));
    // A pty keeps 8 bits without parity whatever it is told; the rate and stop bits stay.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & HUPCL); // closing keeps DTR up
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));

    UartSetLine(1, 110, 8, 'N', 1);
    ASSERT_EQ(::tcgetattr(P().Fd, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B300));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
}

TEST_F(UartPtyTest, CloseRestoresTheDeviceAndFreesTheRings) {
    termios before{};
    const int probe = ::open(pty_.SlavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    UartClose(1);
    ASSERT_EQ(::tcgetattr(probe, &before), 0);
    EXPECT_TRUE(before.c_lflag & ICANON); // the pty's modes as it was found (cooked)
    EXPECT_FALSE(P().Open);
    EXPECT_TRUE(P().RxBuffer.empty());
    EXPECT_EQ(UartBufferFree(1), 0);
    EXPECT_FALSE(UartCarrier(1));
    UartWaitUntilSent(1);
    ::close(probe);
}

TEST_F(UartPtyTest, RefusedPortsAndClosedPortsDoNothing) {
    EXPECT_FALSE(UartOpen(1, 2048, 2048)); // already open
    EXPECT_FALSE(UartOpen(0, 2048, 2048));
    EXPECT_FALSE(UartOpen(5, 2048, 2048));
    ::setenv("ZAVVOTE_COM2", pty_.SlavePath.c_str(), 1);
    EXPECT_FALSE(UartOpen(2, 0, 2048));
    ::setenv("ZAVVOTE_COM3", "/nonexistent/device", 1);
    EXPECT_FALSE(UartOpen(3, 2048, 2048));
    ::unsetenv("ZAVVOTE_COM2");
    ::unsetenv("ZAVVOTE_COM3");
    for (std::uint8_t port : {0, 2, 5}) {
        UartWriteByte(port, 'a');
        UartStoreReceived(port, 'a');
        UartSetLine(port, 2400, 8, 'N', 1);
        UartPurge(port, 'B');
        UartWaitUntilSent(port); // returns at once
        UartClose(port);
        EXPECT_EQ(UartReadByte(port), 0);
        EXPECT_EQ(UartBufferFree(port), 0);
        EXPECT_FALSE(UartCarrier(port));
        EXPECT_FALSE(UartTransmitterBusy(port));
        EXPECT_EQ(UartFd(port), -1);
    }
}

TEST(UartDevice, ComPortsNameTtySDevicesUnlessTheEnvironmentNamesAnother) {
    ::unsetenv("ZAVVOTE_COM2");
    EXPECT_EQ(UartDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(UartDevicePath(4), "/dev/ttyS3");
    ::setenv("ZAVVOTE_COM2", "/dev/ttyUSB0", 1);
    EXPECT_EQ(UartDevicePath(2), "/dev/ttyUSB0");
    ::unsetenv("ZAVVOTE_COM2");
    EXPECT_EQ(UartDevicePath(5), "");
}

} // namespace
} // namespace zv
