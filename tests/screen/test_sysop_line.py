"""A BBS that hands the door one terminal for all three standard streams: the sysop's
standard-error line never reaches the caller; it goes to the log instead."""

import fcntl
import os
import pty
import re
import select
import subprocess
import time

import harness
from session_helpers import DOOR_SYS, config


def plain(data):
    """What the caller received without colour and cursor sequences."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data)


def run_on_one_pty(d, key_when=None, timeout=15):
    """Runs the door with standard input, output and error all on one pty, as the caller's
    link; presses a key once key_when appears. Everything the caller received."""
    master, slave = pty.openpty()
    env = {k: v for k, v in os.environ.items() if k != "ZAVVOTE_CONSOLE"}
    proc = subprocess.Popen([str(d.link)], cwd=d.dir, env=env, stdin=slave, stdout=slave,
                            stderr=slave, start_new_session=True)
    os.close(slave)
    got, pressed = b"", False
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data and proc.poll() is not None:
                break
            got += data
        if key_when and not pressed and key_when in plain(got):
            os.write(master, b" ")
            pressed = True
        if proc.poll() is not None and not ready:
            break
    proc.wait(timeout=5)
    os.close(master)
    return proc.returncode, got


def test_the_in_use_notice_keeps_the_sysops_line_off_the_callers_terminal(door):
    d = door(start=False, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config()})
    (d.dir / "INUSE.FLG").write_bytes(bytes(6))
    with open(d.dir / "INUSE.FLG", "rb+") as held:
        fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # a session on another node
        code, got = run_on_one_pty(d, key_when=b"Press Any Key")
    assert code == 0
    assert b"Someone Is Currently Using This Door" in plain(got), got
    assert b"zavvote:" not in got and str(d.dir).encode() not in got, got
    log = d.read_file("VADEVOZ.LOG").decode("cp437")
    assert "zavvote: the door is in use on another node" in log, log


def test_a_configuration_failure_keeps_the_sysops_line_off_the_callers_terminal(door):
    d = door(start=False, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": b"\x01" + bytes(175)})
    code, got = run_on_one_pty(d)
    assert code == 0
    assert b"zavvote:" not in got and str(d.dir).encode() not in got, got
    log = d.read_file("VADEVOZ.LOG").decode("cp437")
    assert "zavvote:" in log and "VADEVOZ.CFG" in log, log
