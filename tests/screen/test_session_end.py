"""Every session ends. A caller who stops reading never holds the door past the end it has
decided on (the idle timeout, the time limit, the sysop's kick): queued output gets a few
seconds and is then dropped. A local session ends as a lost carrier when it is told to
(SIGTERM, SIGHUP) or its console goes away. What is still queued for the caller at the end is
sent in the session's raw mode, before the link's own modes come back."""

import functools
import os
import signal
import socket
import struct
import subprocess
import termios
import time

import pytest

import harness
from session_helpers import (DOOR_SYS, config, lang_string, log_text, start_on_serial_device,
                             wait_for_menu)
from test_modern import door32

CFG_INACTIVITY = 89  # 16-bit seconds
# Once the session has decided to end, its output gets this long (the door's drain limit) ...
DRAIN_SECONDS = 3
# ... and the test this much more for the rest of the end (log, files, exit hooks) on a
# machine that is busy.
SLACK_SECONDS = 5


def inactivity(seconds):
    return {str(CFG_INACTIVITY): struct.pack("<H", seconds)}


def ended_as(d, name, reason_string):
    """The session ended with exit code 0, logged its reason and one exit line, and gave the
    door free again."""
    log = log_text(d)
    assert lang_string(reason_string).replace("%U", name) in log, log
    assert log.count(f"{name} exited ZAV-Vote.") == 1, log
    assert "INUSE.FLG" not in d.files()


# ---- a local session told to end, or losing its console ----


@pytest.mark.parametrize("how", ["SIGTERM", "SIGHUP", "console closed"])
def test_local_session_ends_as_a_lost_carrier(door, how):
    # No idle timeout: nothing but the end itself can end this session.
    d = door(args=["/L"], files={"VADEVOZ.CFG": config(**inactivity(0))})
    wait_for_menu(d)
    assert "INUSE.FLG" in d.files()
    if how == "console closed":
        with d._lock:
            os.close(d.console.master)
            d.console.master = -1
    else:
        d.signal(getattr(signal, how))
    assert d.wait_exit() == 0
    ended_as(d, "Sysop", 121)
    if how != "console closed":
        d.wait_for("Carrier dropped, returning to BBS...")
        assert termios.tcgetattr(d.console.slave) == d.console.found_modes, \
            "the console's terminal modes are put back"


# ---- a caller on a socket who stops reading ----


def start_stalling_caller(door, monkeypatch, minutes=60, timeout=0):
    """A session with the caller on a socket whose send buffer is small, so that a caller who
    stops reading soon leaves the door waiting inside its output."""
    ours, theirs = socket.socketpair()
    theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    ours.setblocking(False)
    monkeypatch.setattr(subprocess, "Popen",
                        functools.partial(subprocess.Popen, pass_fds=(theirs.fileno(),)))
    d = door(start=False,
             files={"door32.sys": door32(2, theirs.fileno(), minutes=minutes),
                    "VADEVOZ.CFG": config(**{"112": 0, **inactivity(timeout)})})
    d.caller = harness.Side("caller", "cp437")
    d.caller.master = ours.detach()
    d.start()
    monkeypatch.undo()
    theirs.close()
    wait_for_menu(d, "caller")
    return d


def start_stalling_serial_caller(door, timeout):
    """A session with the caller on a serial device: a pty whose far end the test reads until
    the caller stops reading (the device then takes a few KB more, at most)."""
    return start_on_serial_device(door, config(**{"112": 0, **inactivity(timeout)}))


def stop_reading_and_ask_for_screens(d):
    """The caller stops reading and asks for the main menu to be drawn again and again: the
    door fills the socket and then waits for a caller who never reads."""
    with d._lock:
        fd, d.caller.master = d.caller.master, -1  # the harness no longer reads it
    d.stalled_fd = fd
    os.write(fd, b"\x03" * 64)
    # The door stops writing once the socket is full: the console's screen then stays put.
    d.wait_quiet(quiet=1.0)
    return time.monotonic()


@pytest.mark.parametrize("line", ["socket", "serial device"])
def test_caller_who_stops_reading_ends_at_the_idle_timeout(door, monkeypatch, line):
    if line == "socket":
        d, name = start_stalling_caller(door, monkeypatch, timeout=3), "Jane Doe"
    else:
        d, name = start_stalling_serial_caller(door, timeout=3), "Mary Jones"
    stalled = stop_reading_and_ask_for_screens(d)
    assert d.wait_exit(timeout=3 + DRAIN_SECONDS + SLACK_SECONDS + 5) == 0
    assert time.monotonic() - stalled < 3 + DRAIN_SECONDS + SLACK_SECONDS
    ended_as(d, name, 123)
    if line == "socket":
        os.close(d.stalled_fd)
    else:
        d.caller.master = d.stalled_fd  # closed with the rest by the harness


def test_caller_who_stops_reading_is_kicked_by_the_sysop(door, monkeypatch):
    d = start_stalling_caller(door, monkeypatch)
    stop_reading_and_ask_for_screens(d)
    kicked = time.monotonic()
    d.key("alt-t")
    assert d.wait_exit(timeout=DRAIN_SECONDS + SLACK_SECONDS + 5) == 0
    assert time.monotonic() - kicked < DRAIN_SECONDS + SLACK_SECONDS
    ended_as(d, "Jane Doe", 122)
    os.close(d.stalled_fd)


@pytest.mark.slow
def test_caller_who_stops_reading_ends_at_the_time_limit(door, monkeypatch):
    # One minute left at the start: the limit is reached a minute into the session, while the
    # door waits for the caller to read.
    d = start_stalling_caller(door, monkeypatch, minutes=1)
    started = time.monotonic()
    stop_reading_and_ask_for_screens(d)
    assert d.wait_exit(timeout=60 + DRAIN_SECONDS + SLACK_SECONDS + 5) == 0
    assert time.monotonic() - started < 60 + DRAIN_SECONDS + SLACK_SECONDS
    ended_as(d, "Jane Doe", 79)
    os.close(d.stalled_fd)


# ---- the caller's last bytes ----


def test_last_bytes_reach_the_caller_in_raw_mode(door):
    """The time-up notice and the colour reset after it are still queued when the door ends:
    they reach the caller whole, and no line end the session sent arrives as CR CR LF from the
    link's restored output processing. The notice ends without a line end (on row 24 of a
    24-row terminal it would scroll the screen)."""
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config()})
    wait_for_menu(d, "caller")
    d.key("pgdn", times=12)  # the sysop takes an hour: the time is up at once
    assert d.wait_exit() == 0
    tail = d.caller_bytes[-200:]
    assert tail.endswith(b"***\x1b[0m"), tail
    assert b"\r\r\n" not in d.caller_bytes
    assert termios.tcgetattr(d.caller.slave) == d.caller.found_modes, \
        "the link's modes are put back after the last bytes"
