"""No write to the caller's link ends inside a UTF-8 character (/U) or inside a telnet command
(/T): a host that decodes each read of its pty on its own (a Node.js BBS does) shows a
character cut between two writes as garbage. The door's writes are traced
(ZAVVOTE_TRACE_LINK_WRITES) through built-in screens and a display file far longer than one
write, on a pty with /U and on a telnet socket with /T."""

import functools
import socket
import subprocess

import pytest

import harness
from session_helpers import DOOR_SYS, config, wait_for_menu
from test_modern import TelnetSide, door32

IAC, SB, SE, WILL, DONT = 255, 250, 240, 251, 254

# A help screen of frames and 0xFF (non-breaking space) cells: about 2 KB in UTF-8, and every
# 0xFF doubled under telnet.
BIG_HELP = ("\x1b[0;36m" + "\r\n".join("║" + "═" * 38 + "\xa0" * 4 + "─" * 34 + "║"
                                       for _ in range(8)) + "\r\n").encode("cp437")


def traced_writes(path):
    data = path.read_bytes()
    writes, i = [], 0
    while i < len(data):
        nl = data.index(b"\n", i)
        n = int(data[i:nl])
        writes.append(data[nl + 1:nl + 1 + n])
        i = nl + 1 + n
    return writes


def telnet_split(chunk):
    """The data of a chunk read from a command boundary without its telnet commands, and
    whether the chunk stops in the middle of a command."""
    state, data = "data", bytearray()
    for b in chunk:
        if state == "data":
            state = "iac" if b == IAC else "data"
            if b != IAC:
                data.append(b)
        elif state == "iac" and b == IAC:
            data.append(b)
            state = "data"
        elif state == "iac":
            state = "opt" if WILL <= b <= DONT else "sub" if b == SB else "data"
        elif state == "opt":
            state = "data"
        elif state == "sub":
            state = "subiac" if b == IAC else "sub"
        else:
            state = "data" if b == SE else "sub"
    return bytes(data), state != "data"


def start(door, monkeypatch, args, trace, telnet):
    files = {"MAINHELP.ANS": BIG_HELP}
    side = TelnetSide("utf-8" if "/U" in args else "cp437") if telnet else harness.Side(
        "caller", "utf-8")
    env = {"ZAVVOTE_TRACE_LINK_WRITES": str(trace)}
    if not telnet:
        d = door(start=False, caller=True, args=args, env=env,
                 files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(), **files})
        d.caller = side
        return d.start()
    ours, theirs = socket.socketpair()
    ours.setblocking(False)
    monkeypatch.setattr(subprocess, "Popen",
                        functools.partial(subprocess.Popen, pass_fds=(theirs.fileno(),)))
    d = door(start=False, args=args, env=env,
             files={"door32.sys": door32(2, theirs.fileno()), **files,
                    "VADEVOZ.CFG": config(**{"112": 0, "102": 0})})
    d.caller = side
    d.caller.master = ours.detach()
    d.start()
    monkeypatch.undo()
    theirs.close()
    return d


@pytest.mark.parametrize("args,telnet", [(["/U"], False), (["/T"], True), (["/T", "/U"], True)],
                         ids=["utf8-pty", "telnet-socket", "telnet-utf8-socket"])
def test_no_write_ends_inside_a_character_or_command(door, monkeypatch, tmp_path, args, telnet):
    trace = tmp_path / "link-writes"
    d = start(door, monkeypatch, args, trace, telnet)
    wait_for_menu(d, "caller")
    for _ in range(3):  # the display file, then the built-in screens again
        d.type("?", side="caller")
        d.wait_until(lambda: d.caller.contains("═" * 38), what="the help file")
        d.wait_until(lambda: d.caller.contains("Press Any Key To Continue"), what="the pause")
        d.type("x", side="caller")
        d.wait_gone("Press Any Key To Continue", side="caller")
        d.type("\x03", side="caller")  # the redraw key: logo and menu again
        wait_for_menu(d, "caller")

    writes = traced_writes(trace)
    total = sum(map(len, writes))
    assert total > 3 * 4096, "the session must be longer than a few writes"
    assert len(writes) > 3
    for n, chunk in enumerate(writes):
        text, cut = telnet_split(chunk) if telnet else (chunk, False)
        assert not cut, f"write {n} of {len(writes)} ends inside a telnet command"
        if "/U" in args:
            try:
                text.decode("utf-8")
            except UnicodeDecodeError as e:
                pytest.fail(f"write {n} of {len(writes)} ({len(chunk)} bytes) cuts a character: {e}")
