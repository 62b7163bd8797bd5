"""The door under today's BBS software: a caller on a socket handle named in DOOR32.SYS, on
the standard streams with DOOR32.SYS's 0/-1, a raw telnet connection (/T) with a client that
negotiates, and a UTF-8 terminal (/U). The rest of the door sees CP437 either way."""

import functools
import os
import signal
import socket
import subprocess

import pytest

import harness
from session_helpers import MENU_BORDER, config, log_text, wait_bar, wait_for_menu

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS = 1, 3, 24, 31


def door32(comm_type, handle, name="Jane Doe", security=30, minutes=60, emulation=1,
           eol="\r\n"):
    return eol.join([str(comm_type), str(handle), "38400", "Test BBS", "7", name, "Sparrow",
                     str(security), str(minutes), str(emulation), "1"]) + eol


class TelnetSide(harness.Side):
    """A telnet client's screen: IAC commands are taken out of the stream and kept."""

    def __init__(self, encoding):
        super().__init__("caller", encoding)
        self.commands = []  # (command, option) pairs received
        self._state = "data"
        self._cmd = 0

    def feed(self, data, reply):
        text = bytearray()
        for b in data:
            if self._state == "data":
                if b == IAC:
                    self._state = "iac"
                else:
                    text.append(b)
            elif self._state == "iac":
                if b == IAC:
                    text.append(b)
                    self._state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self._cmd, self._state = b, "opt"
                else:
                    self.commands.append((b, None))
                    self._state = "data"
            else:
                self.commands.append((self._cmd, b))
                self._state = "data"
        super().feed(bytes(text), reply)


def start_on_socket(door, monkeypatch, drop, args=(), side=None, use_fossil=0, aliases=0):
    """The door with the caller on one end of a socket pair whose other end it inherits; the
    console is its terminal. drop(handle) gives the DOOR32.SYS text."""
    ours, theirs = socket.socketpair()
    ours.setblocking(False)
    monkeypatch.setattr(subprocess, "Popen",
                        functools.partial(subprocess.Popen, pass_fds=(theirs.fileno(),)))
    d = door(start=False, args=list(args),
             files={"door32.sys": drop(theirs.fileno()),
                    "VADEVOZ.CFG": config(**{"112": use_fossil, "102": aliases, "88": 1})})
    d.caller = side or harness.Side("caller", "cp437")
    d.caller.master = ours.detach()
    d.start()
    monkeypatch.undo()
    theirs.close()
    return d


def hang_up(d):
    with d._lock:
        os.close(d.caller.master)
        d.caller.master = -1


def assert_carrier_lost_once(d, name="Jane Doe"):
    assert d.wait_exit() == 0
    d.wait_for("Carrier dropped, returning to BBS...")
    log = log_text(d)
    assert log.count(f"{name} dropped carrier.") == 1, log
    assert log.count(f"{name} exited ZAV-Vote.") == 1, log
    assert "INUSE.FLG" not in d.files()


# ---- the caller's link as DOOR32.SYS names it ----

def test_socket_handle_carries_the_session_whatever_use_fossil_says(door, monkeypatch):
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h), use_fossil=0)
    wait_for_menu(d, "caller")
    assert d.caller.text()[:23] == d.console.text()[:23], d._report()
    assert "Jane Doe" in log_text(d)
    d.key("down", side="caller")
    wait_bar(d, 15, side="caller")
    hang_up(d)
    assert_carrier_lost_once(d)


def vote_for_the_second_answer(d):
    """Item 1, the only booth, the second answer, confirmed; the results, no comments."""
    d.type("1", side="caller")
    d.wait_for("Which Booth Would You Like To Vote On?", side="caller")
    d.key("enter", side="caller")
    d.wait_for("Onlines!", side="caller")
    d.key("down", side="caller")
    d.key("enter", side="caller")
    d.wait_for("Cast Your Vote For This Answer?", side="caller")
    d.key("enter", side="caller")
    d.wait_until(lambda: "> 1 Onlines!          100% ═══" in d.caller.row(5),
                 what="the results with the caller's vote")
    d.wait_for("Comments?", side="caller")
    d.key("esc", side="caller")
    d.wait_for("Press Any Key", side="caller")
    d.type(" ", side="caller")
    wait_for_menu(d, "caller")


@pytest.mark.parametrize("args", [[], ["/T", "/U"]], ids=["plain", "telnet-utf8"])
def test_full_session_on_a_socket_handle(door, monkeypatch, args):
    side = TelnetSide("utf-8") if args else harness.Side("caller", "cp437")
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h), args=args, side=side)
    wait_for_menu(d, "caller")
    vote_for_the_second_answer(d)
    assert d.caller.text()[:23] == d.console.text()[:23], d._report()
    d.type("7", side="caller")
    d.wait_for("Do You Really Want To Leave?", side="caller")
    d.key("enter", side="caller")
    assert d.wait_exit() == 0
    log = log_text(d)
    assert "Jane Doe exited ZAV-Vote." in log and "dropped carrier" not in log
    # The vote was recorded (and logged in CP437 whatever the caller's terminal speaks).
    assert log.count('Jane Doe voted in the booth "BBS Activities".') == 1, log
    assert log.count("Chosen answer: Onlines!") == 1, log


ENIGMA_WRAPPER = '#!/bin/sh\nexec "$(dirname "$0")/zavvote" "/P$(dirname "$1")"\n'


@pytest.mark.parametrize("bbs", ["synchronet", "enigma"])
def test_caller_on_the_standard_streams_named_by_door32_sys(door, tmp_path, bbs):
    # Synchronet's stdio doors get comm type 0 with handle -1 (not a local run); ENiGMA½'s
    # abracadabra writes comm type 2 with handle -1 and hands over the drop file's path,
    # which the README's wrapper turns into /P. Either way the caller is on the standard
    # streams and the link driver serves it although the serial-device driver is configured.
    cfg = config(**{"112": 0, "102": 0})
    if bbs == "synchronet":
        d = door(caller=True, args=["/Pnode1"],
                 files={"node1/door32.sys": door32(0, -1, eol="\n"), "VADEVOZ.CFG": cfg})
    else:
        fixture = harness.REPO / "tests/fixtures/dropfiles/handwritten/enigma_door32.sys"
        drop = tmp_path / "enigma-drop" / "node1"
        drop.mkdir(parents=True)
        (drop / "door32.sys").write_bytes(fixture.read_bytes())
        wrapper = tmp_path / "enigma.sh"
        wrapper.write_text(ENIGMA_WRAPPER)
        wrapper.chmod(0o755)
        d = door(start=False, caller=True, binary=wrapper, args=[str(drop / "door32.sys")],
                 files={"VADEVOZ.CFG": cfg,
                        "ENGLISH.VDL": (harness.door_binary().parent / "ENGLISH.VDL").read_bytes()})
        os.symlink(harness.door_binary(), d.dir / "zavvote")
        d.start()
    wait_for_menu(d, "caller")
    assert d.caller.text()[:23] == d.console.text()[:23], d._report()
    d.type("7", side="caller")
    d.wait_quiet()
    if d.running:
        d.key("enter", side="caller")
    assert d.wait_exit() == 0
    assert "Jane Doe exited ZAV-Vote." in log_text(d)


@pytest.mark.parametrize("handle", ["77", "", "socket"])
def test_handle_that_names_no_open_descriptor_gets_the_fossil_box(door, handle):
    # The door's terminal is the sysop's console, as under BBS software that hands over a
    # socket; descriptor 77 is not open in the door.
    d = door(files={"door32.sys": door32(2, handle), "VADEVOZ.CFG": config(**{"112": 0, "102": 0})})
    assert d.wait_exit() == 1
    d.wait_for("Unable to initialise the FOSSIL driver.")
    assert "FOSSIL initialisation failure.  Terminating program." in log_text(d)


# ---- telnet mode ----

def test_telnet_mode_negotiates_and_filters_the_key_stream(door, monkeypatch):
    side = TelnetSide("cp437")
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h), args=["/T"], side=side)
    d.wait_until(lambda: (WILL, ECHO) in side.commands and (WILL, SGA) in side.commands,
                 what="the door asking for character mode")
    # The client agrees, offers what the door does not know and opens a subnegotiation.
    d.type(bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, TTYPE, IAC, WILL, NAWS,
                  IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, DO, TTYPE]), side="caller")
    d.wait_until(lambda: (DONT, TTYPE) in side.commands and (DONT, NAWS) in side.commands
                 and (WONT, TTYPE) in side.commands, what="the refusals")
    wait_for_menu(d, "caller")
    assert d.caller.text()[:23] == d.console.text()[:23], d._report()
    # Agreement to what the door offered gets no answer: nothing loops.
    assert side.commands.count((WILL, ECHO)) == 1 and (WONT, ECHO) not in side.commands

    # IAC IAC is one 0xFF byte (no key of the menu), and what follows it is still read.
    d.type(bytes([IAC, IAC]) + b"\x1b[B", side="caller")
    wait_bar(d, 15, side="caller")
    # CR NUL is Enter: on item 6 it opens the about box, and the next CR NUL closes it.
    d.key("down", side="caller", times=4)
    wait_bar(d, 19, side="caller")
    d.type(b"\r\0", side="caller")
    d.wait_for("Press Any Key To Continue", side="caller")
    d.type(b"\r\0", side="caller")
    wait_for_menu(d, "caller")
    hang_up(d)
    assert_carrier_lost_once(d)


def test_without_telnet_mode_the_bytes_are_left_alone(door, monkeypatch):
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h))
    wait_for_menu(d, "caller")
    assert bytes([IAC, WILL, ECHO]) not in d.caller_bytes
    hang_up(d)
    assert_carrier_lost_once(d)


# ---- UTF-8 callers ----

def test_utf8_caller_sees_the_box_drawing_of_the_main_menu(door, monkeypatch):
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h), args=["/U"],
                        side=harness.Side("caller", "utf-8"))
    wait_for_menu(d, "caller")
    # pyte decodes the caller's bytes as UTF-8: the screen is the console's, characters
    # such as ▀ ■ ║ included, and every one sits in its column.
    assert d.caller.text()[:23] == d.console.text()[:23], d._report()
    assert any(ch in "".join(d.caller.text()) for ch in "═║╔┌─│")
    assert MENU_BORDER in d.caller.row(23)
    # The raw stream is valid UTF-8 and holds no CP437 byte of its own.
    d.caller_bytes.decode("utf-8")
    assert "▀".encode() in d.caller_bytes and b"\xdf" not in d.caller_bytes.replace(
        "▀".encode(), b"")
    d.key("down", side="caller")
    wait_bar(d, 15, side="caller")
    hang_up(d)
    assert_carrier_lost_once(d)


# ---- hang-up ----

def test_hangup_then_terminate_signals_end_the_session_once(door, monkeypatch):
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h), args=["/T", "/U"],
                        side=TelnetSide("utf-8"))
    wait_for_menu(d, "caller")
    d.signal(signal.SIGHUP)
    d.signal(signal.SIGTERM)
    assert_carrier_lost_once(d)
