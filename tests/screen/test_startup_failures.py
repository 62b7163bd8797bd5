"""Every end before or outside a session, started as a BBS starts the door (the caller on the
standard streams, no console) and as a sysop tries it (/L on the terminal): the exit code
stays what BBS software expects, the log gets what it always got, and standard error gets one
plain line naming the file concerned and what to do about it, without a word the caller typed
or the drop file held beyond its own name."""

import datetime
import fcntl
import re
import subprocess
from dataclasses import dataclass

import pytest

import harness
from session_helpers import DOOR_SYS, day_number, in_use_flag, shipped

CALLER_WORDS = ("Mary", "MARY", "Jones", "JONES")


def squeezed(text):
    """Text without escape sequences and blanks: the console only rewrites changed cells."""
    return "".join(re.sub(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|[@-Z\\-_])", "", text).split())


def config_bytes(first=None, cut=None):
    cfg = bytearray(shipped("VADEVOZ.CFG"))
    if first is not None:
        cfg[0] = first
    return bytes(cfg[:cut] if cut is not None else cfg)


def tomorrow_flag():
    return in_use_flag(day_number(datetime.date.today() + datetime.timedelta(days=1)), 600)


DOOR32_BAD_HANDLE = "\r\n".join(["2", "57", "38400", "Test BBS", "1", "Mary Jones", "mj", "50",
                                 "60", "1", "1"]) + "\r\n"

# headless: the caller on the standard streams and no console, as a BBS starts the door;
# console: the same with the sysop's console on ZAVVOTE_CONSOLE; local: /L on the terminal.
EVERY_MODE = ("headless", "console", "local")


@dataclass
class Case:
    files: dict          # name -> bytes, a function giving them, None (removed); "X/" a directory
    concerned: str       # the file the line names, in the door directory ("" the directory)
    tool: str = None     # the tool the line names
    log: str = None      # what the log gets (None: no log at all)
    shown: str = None    # what the sysop's console shows in local mode
    modes: tuple = EVERY_MODE
    code: int = 0
    key_after: str = None  # a notice that waits for a key
    held: str = None     # a file whose lock another node's running session holds


CASES = {
    "no configuration": Case({"VADEVOZ.CFG": None}, "VADEVOZ.CFG", "zavvote-config",
                             shown="Unable to locate"),
    "configuration of another version": Case(
        {"VADEVOZ.CFG": lambda: config_bytes(first=1)}, "VADEVOZ.CFG", "zavvote-config",
        shown="An invalid version of VADEVOZ.CFG is being used!"),
    "empty configuration": Case({"VADEVOZ.CFG": b""}, "VADEVOZ.CFG", "zavvote-config",
                                shown="Please run zavvote-config and the configuration file"),
    "configuration cut short": Case(
        {"VADEVOZ.CFG": lambda: config_bytes(cut=100)}, "VADEVOZ.CFG", "zavvote-config",
        log="Runtime error #100 at ", shown="Runtime Error (100): Disk read error"),
    "no drop file": Case({"DOOR.SYS": None}, "", modes=("headless", "console")),
    "drop file naming no handle": Case(
        {"DOOR.SYS": None, "DOOR32.SYS": DOOR32_BAD_HANDLE}, "DOOR32.SYS",
        log="FOSSIL initialisation failure.", modes=("headless", "console"), code=1),
    "language file missing": Case({"ENGLISH.VDL": None}, "ENGLISH.VDL", "zavvote-lang",
                                  log=" exited ZAV-Vote.", shown="Please run zavvote-lang"),
    "language file invalid": Case({"ENGLISH.VDL": b"\x01" + b"\0" * 400}, "ENGLISH.VDL",
                                  "zavvote-lang", log=" exited ZAV-Vote.",
                                  shown="Invalid Language File!"),
    "language file cut short": Case({"ENGLISH.VDL": b"\x02" + b"\0" * 100}, "ENGLISH.VDL",
                                    "zavvote-lang", log="Runtime error #100 at ",
                                    shown="Runtime Error (100): Disk read error"),
    "caller file full": Case({"VADEVOZ.USR": b"\0" * 171 * 255}, "VADEVOZ.USR", "zavvote-db",
                             log="could not be added: the caller file is full",
                             shown="cannot take any more callers"),
    "run-time error in the database": Case({"VADEVOZ.IDX/": None}, "VADEVOZ.LOG",
                                           log="Runtime error #", shown="Runtime Error ("),
    "in use on another node": Case({"INUSE.FLG": tomorrow_flag}, "INUSE.FLG",
                                   shown="Someone Is Currently Using This Door",
                                   key_after="Press Any Key", held="INUSE.FLG"),
}


def params():
    for name, case in CASES.items():
        for mode in case.modes:
            yield pytest.param(name, mode, id=f"{name}, {mode}")


@pytest.mark.parametrize("name, mode", params())
def test_startup_failure_tells_standard_error(door, name, mode):
    case = CASES[name]
    local = mode == "local"
    d = door(start=False, caller=not local, headless=mode == "headless",
             args=["/L"] if local else [], files={"DOOR.SYS": DOOR_SYS})
    for fname, data in case.files.items():
        path = d.dir / fname.rstrip("/")
        if fname.endswith("/"):
            path.mkdir()
        elif data is None:
            path.unlink(missing_ok=True)
        else:
            d.write_file(fname, data() if callable(data) else data)
    holder = None
    if case.held:
        # A lock as a running session holds it (the kernel lets it go when this process ends).
        holder = open(d.dir / case.held, "rb+")
        fcntl.lockf(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
    d.start()
    if case.key_after:
        side = "console" if local else "caller"
        d.wait_for(case.key_after, side=side)
        d.type(" ", side=side)
    assert d.wait_exit(timeout=15) == case.code
    if local:
        # Read from what reached the terminal: the screen is given back cleared at the end.
        assert squeezed(case.shown) in squeezed(d.console_bytes.decode(errors="replace")), \
            d.console_bytes[-3000:]

    err = d.stderr_text()
    lines = [line for line in err.splitlines() if line.strip()]
    assert len(lines) == 1, err
    line = lines[0]
    assert line.startswith("zavvote: "), line
    assert f"{d.dir}/{case.concerned}" in line, line
    if case.tool:
        assert case.tool in line, line
    assert not any(word in line for word in CALLER_WORDS), line

    log = d.files().get("VADEVOZ.LOG", b"").decode("cp437")
    if case.log:
        assert case.log in log, log
    else:
        assert not log, log
    if name == "in use on another node":
        assert d.read_file("INUSE.FLG") == tomorrow_flag(), "the other node's lock stays"
    if holder:
        holder.close()


def test_closed_standard_streams_end_with_1_and_say_so(tmp_path):
    """The caller's link is not there at all: exit code 1, the two log lines in the current
    directory, and the reason on standard error."""
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    for name in ("VADEVOZ.CFG", "ENGLISH.VDL"):
        (tmp_path / name).write_bytes((binary.parent / name).read_bytes())
    (tmp_path / "DOOR.SYS").write_text(DOOR_SYS)
    (tmp_path / "zavvote").symlink_to(binary)
    run = subprocess.run(["sh", "-c", 'exec ./zavvote <&- >&-'], cwd=tmp_path, env={"PATH": "/usr/bin:/bin"},
                         stderr=subprocess.PIPE, timeout=15)
    assert run.returncode == 1
    err = run.stderr.decode()
    assert err.count("\n") == 1 and err.startswith("zavvote: "), err
    assert f"{tmp_path}/VADEVOZ.LOG" in err and "zavvote-config" in err, err
    assert "FOSSIL initialisation failure." in (tmp_path / "VADEVOZ.LOG").read_text("cp437")


@pytest.mark.parametrize("args, expect", [
    (["--help"], "Usage: zavvote"), (["-h"], "Usage: zavvote"), (["/?"], "Usage: zavvote"),
    (["/L", "--help"], "Usage: zavvote"), (["--version"], "zavvote 0."),
])
def test_help_and_version_touch_nothing(tmp_path, args, expect):
    """From a directory without any door file: the text on standard output, exit 0, no file
    made, no terminal touched (no standard input at all)."""
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    run = subprocess.run([str(binary)] + args, cwd=tmp_path, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=10, start_new_session=True)
    assert run.returncode == 0
    out = run.stdout.decode()
    assert out.startswith(expect), out
    assert run.stderr == b""
    assert list(tmp_path.iterdir()) == []
    assert "\x1b" not in out
    if expect.startswith("Usage"):
        for needed in ("/L", "/P", "/U", "Backspace", "ZAVVOTE_CONSOLE", "ZAVVOTE_COM1",
                       "VADEVOZ.CFG", "DOOR.SYS", "DORINFO", "DOOR32.SYS", "VADEVOZ.LOG",
                       "INUSE.FLG", "zavvote-config", "zavvote-lang"):
            assert needed in out, needed
