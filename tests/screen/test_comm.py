"""The caller's line, end to end: the same session over the standard-input link (the caller's
pty is the door's standard input and output) and over a serial device (ZAVVOTE_COM1 names the
caller's pty, the console is the door's terminal). Output reaches the caller's screen, keys come
back, the caller hanging up ends the session through the carrier loss, and the line is left
with the modes it had."""

import os
import termios

import pytest

import harness
from session_helpers import DOOR_SYS, wait_for_menu


def config(use_fossil):
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    cfg = bytearray((binary.parent / "VADEVOZ.CFG").read_bytes())
    cfg[112] = 1 if use_fossil else 0
    cfg[113] = 0
    cfg[102] = 0  # no alias choice: the new caller reaches the main menu at once
    return bytes(cfg)


def start(door, transport, device=None):
    """A session with Mary Jones on COM1 over `transport` ("link" or "serial")."""
    files = {"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(transport == "link")}
    if transport == "link":
        return door(caller=True, files=files)
    d = door(start=False, files=files)
    # The caller sits on a pty that the door opens as its serial device.
    d.caller = harness.Side("caller", "cp437")
    d.caller.master, d.caller.slave = harness._open_pty()
    d.caller.found_modes = termios.tcgetattr(d.caller.slave)
    d.env["ZAVVOTE_COM1"] = device or os.ttyname(d.caller.slave)
    return d.start()


def highlighted_item(side):
    rows = [r for r in range(14, 21) if side.cell(16, r).bg != 0]
    return rows[0] - 13 if len(rows) == 1 else None


def hang_up(d):
    with d._lock:
        os.close(d.caller.master)
        d.caller.master = -1


def menu_up(d):
    for side in ("caller", "console"):
        wait_for_menu(d, side)


@pytest.mark.parametrize("transport", ["link", "serial"])
def test_screens_and_keys_over_the_line(door, transport):
    d = start(door, transport)
    menu_up(d)
    # What the door sent reaches the caller whole: the caller's screen is the console's.
    assert d.caller.text()[:23] == d.console.text()[:23], d._report()
    # The line is raw: no LF turned into CR LF on the way.
    assert b"\r\r\n" not in d.caller_bytes

    assert highlighted_item(d.caller) == 1
    d.key("down", side="caller")
    d.wait_until(lambda: highlighted_item(d.caller) == 2, what="the caller's key to move the bar")
    d.key("up", side="caller")
    d.wait_until(lambda: highlighted_item(d.caller) == 1, what="the bar back on item 1")

    # Back to the BBS: the session ends normally and the line has its modes back.
    d.type("7", side="caller")
    d.wait_quiet()
    if d.running:
        d.key("enter", side="caller")
    assert d.wait_exit() == 0
    assert termios.tcgetattr(d.caller.slave) == d.caller.found_modes
    assert "Mary Jones exited ZAV-Vote." in d.read_file("VADEVOZ.LOG").decode("cp437")


@pytest.mark.parametrize("transport", ["link", "serial"])
def test_caller_hanging_up_ends_through_the_carrier_loss(door, transport):
    d = start(door, transport)
    menu_up(d)
    hang_up(d)
    assert d.wait_exit() == 0
    d.wait_for("Carrier dropped, returning to BBS...")
    log = d.read_file("VADEVOZ.LOG").decode("cp437")
    assert log.count("Mary Jones dropped carrier.") == 1
    assert log.count("Mary Jones exited ZAV-Vote.") == 1
    assert "INUSE.FLG" not in d.files()


@pytest.mark.parametrize("kind, why", [("missing", "No such file or directory"),
                                       ("plain file", "not a terminal device")])
def test_serial_device_that_cannot_be_opened_is_named_with_the_reason(door, tmp_path, kind, why):
    device = tmp_path / "no-such-tty"
    if kind == "plain file":
        device.write_bytes(b"")
    d = start(door, "serial", device=str(device))
    assert d.wait_exit() == 1
    # The console's line, wrapped at 80 columns for the long temporary path.
    assert f"Unable to open {device} for COM1: {why}." in "".join(d.console.text()), \
        d.console.dump()
    err = d.stderr_text()
    assert f"zavvote: the serial device {device} for COM1 cannot be opened ({why}; logged in " \
        in err, err
    assert "ZAVVOTE_COM1" in err and "UseFossil = yes" in err, err
    log = d.files()["VADEVOZ.LOG"].decode("cp437")
    flat = log.replace("\r\n" + " " * 18, "")  # the entry unwrapped
    assert f"Serial device {device} for COM1 cannot be opened: {why}.  Terminating program." \
        in flat, log
    assert "exited ZAV-Vote" not in log and "dropped carrier" not in log, log
    assert d.caller_bytes == b""
