// The caller's terminal scrolls rows 1-24 like the console window for the session and gets its
// whole screen back at the end, unless the caller is gone.
#include "comm/fake_port.h"
#include "config/drop_files.h"
#include "door/caller_window.h"
#include "door/init_exit.h"
#include "test_support.h"

namespace zv {
namespace {

// Each test starts as a remote caller in graphics mode 3 with the port open, which is the only
// setting in the cases below that gets the region. The fake port keeps every sent byte in Sent.
class CallerWindowTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        port = &InstallFakePort();
        Caller.LocalMode = false;
        Caller.GraphicsMode = 3;
        Door.PortOpen = true;
    }
    FakePort* port = nullptr;
};

// The exact bytes expected when LimitCallerScrolling sets the region; kRelease is what
// ReleaseCallerScrolling and ExitCleanup send to undo it.
constexpr const char* kLimit = "\x1b[1;24r";
constexpr const char* kRelease = "\x1b[r\x1b[24;1H";

TEST_F(CallerWindowTest, OnlyARemoteAnsiCallerGetsTheRegion) {
    struct Case {
        const char* name;
        bool Local;
        int Graphics;
        bool PortOpen;
        bool Sent;
    };
    const Case cases[] = {
        {"remote ANSI caller", false, 3, true, true},
        {"remote plain caller", false, 1, true, false},
        {"local session", true, 3, true, false},
        {"port not open", false, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window state is reset and Sent cleared before each case, so each release is judged
        // against that case's own limit.
        ResetCallerWindowState();
        port->Sent.clear();
        Caller.LocalMode = c.Local;
        Caller.GraphicsMode = c.Graphics;
        Door.PortOpen = c.PortOpen;
        LimitCallerScrolling();
        EXPECT_EQ(port->Sent, c.Sent ? kLimit : "");
        port->Sent.clear();
        ReleaseCallerScrolling();
        EXPECT_EQ(port->Sent, c.Sent ? kRelease : "");
    }
}

// ExitCleanup sends the release while the port is still open. A later ReleaseCallerScrolling then
// sends nothing, so the screen is given back once.
TEST_F(CallerWindowTest, ExitCleanupGivesTheScreenBackOnceBeforeThePortCloses) {
    LimitCallerScrolling();
    port->Sent.clear();
    ExitCleanup();
    EXPECT_EQ(port->Sent, kRelease);
    EXPECT_FALSE(Door.PortOpen);
    port->Sent.clear();
    ReleaseCallerScrolling();
    EXPECT_EQ(port->Sent, "");
}

TEST_F(CallerWindowTest, NothingIsSentToACallerWhoHungUp) {
    LimitCallerScrolling();
    port->Sent.clear();
    port->Carrier = false;
    // With the carrier gone, the release neither writes to the port nor ends the session.
    EXPECT_EQ(test::ExitCodeOf([] { ReleaseCallerScrolling(); }), -1); // returns, no end
    EXPECT_EQ(port->Sent, "");
}

} // namespace
} // namespace zv
