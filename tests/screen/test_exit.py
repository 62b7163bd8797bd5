"""The ways a session ends: the normal return to the BBS, a caller who hangs up, a port that
cannot be opened, and a fault that nothing handles. Each leaves its mark on the screens, the
log, INUSE.FLG and the exit code."""

import os
import re
import select
import subprocess
import time

import pytest

import harness
from session_helpers import DOOR_SYS, wait_for_menu


def shipped_config(use_fossil, aliases=True):
    """The shipped VADEVOZ.CFG with the standard-input link switched on or off (and, for a
    session that should reach the main menu at once, the new caller's alias choice off)."""
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    cfg = bytearray((binary.parent / "VADEVOZ.CFG").read_bytes())
    cfg[112] = 1 if use_fossil else 0
    cfg[113] = 0
    if not aliases:
        cfg[102] = 0
    return bytes(cfg)


def log_lines(door):
    return door.read_file("VADEVOZ.LOG").decode("cp437").split("\r\n")


def entries(lines, text):
    return [line for line in lines if text in line]


def test_return_to_the_bbs_ends_normally(door):
    d = door(args=["/L"], files={"VADEVOZ.CFG": shipped_config(False, aliases=False)})
    wait_for_menu(d)
    assert "INUSE.FLG" in d.files()
    d.type("7")
    d.wait_quiet()
    if d.running:
        d.key("enter")  # the return may ask for confirmation, Yes being the default
    assert d.wait_exit() == 0
    assert "INUSE.FLG" not in d.files()
    lines = log_lines(d)
    exited = [i for i, line in enumerate(lines) if line.endswith("Sysop exited ZAV-Vote.")]
    assert len(exited) == 1
    assert lines[exited[0] + 1] == "", "an empty line follows the exit line"
    assert not d.console.row(25).strip(), "the status line is cleared at the end"


def test_caller_hanging_up_ends_through_the_carrier_loss(door):
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS,
                                 "VADEVOZ.CFG": shipped_config(True, aliases=False)})
    wait_for_menu(d, "caller")
    # The caller's terminal goes away mid-session.
    with d._lock:
        os.close(d.caller.master)
        d.caller.master = -1
    assert d.wait_exit() == 0
    d.wait_for("Carrier dropped, returning to BBS...")
    assert "INUSE.FLG" not in d.files()
    lines = log_lines(d)
    assert len(entries(lines, "Mary Jones exited ZAV-Vote.")) == 1
    assert not entries(lines, "Runtime error"), "a hang-up is no run-time error"


def test_termination_signal_is_a_carrier_loss(door):
    import signal
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS,
                                 "VADEVOZ.CFG": shipped_config(True, aliases=False)})
    wait_for_menu(d, "caller")
    d.signal(signal.SIGTERM)
    assert d.wait_exit() == 0
    assert "INUSE.FLG" not in d.files()
    assert len(entries(log_lines(d), "Mary Jones exited ZAV-Vote.")) == 1


def test_link_that_cannot_be_opened_shows_the_box_and_ends_with_1(tmp_path):
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    prog = tmp_path / "prog"
    work = tmp_path / "work"
    prog.mkdir()
    work.mkdir()
    os.symlink(binary, prog / "zavvote")
    (prog / "VADEVOZ.CFG").write_bytes(shipped_config(True))
    (work / "DOOR.SYS").write_bytes(DOOR_SYS.encode("cp437"))

    console = harness.Side("console", "utf-8")
    master, slave = harness._open_pty()
    env = dict(os.environ, ZAVVOTE_CONSOLE=os.ttyname(slave), TERM="xterm")
    # Standard input open for writing only: the link cannot be read, so it does not open.
    with open(os.devnull, "wb") as no_input:
        proc = subprocess.Popen([str(prog / "zavvote")], cwd=work, env=env, stdin=no_input,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    try:
        deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if data:
                    console.feed(data, lambda b: os.write(master, b))
            if proc.poll() is not None and not ready:
                break
        assert proc.wait(1) == 1
    finally:
        if proc.poll() is None:
            proc.kill()
        os.close(master)
        os.close(slave)

    assert console.contains("Unable to initialise the FOSSIL driver.  Please"), console.dump()
    assert console.contains("or switch to internal communications routines.")
    log = (work / "VADEVOZ.LOG").read_bytes().decode("cp437")
    assert "FOSSIL initialisation failure.  Terminating program.\r\n\r\n" in log
    assert not (prog / "VADEVOZ.LOG").exists(), "the log of this end is in the current directory"
    assert not (work / "INUSE.FLG").exists() and not (prog / "INUSE.FLG").exists()


def test_unreadable_data_file_is_a_runtime_error(door):
    d = door(args=["/L"], start=False)
    (d.dir / "VADEVOZ.IDX").mkdir()  # opening it for records fails
    d.start()
    assert d.wait_exit() == 0
    lines = log_lines(d)
    errors = entries(lines, "Runtime error #")
    assert len(errors) == 1
    number = errors[0].split("#")[1].split(" ")[0]
    address = errors[0].rsplit(" at ", 1)[1]
    # The console may scroll its top row away as it closes: the report is read from what the
    # door drew, the address line from the final screen.
    drawn = re.sub(r"(\x1b\[[0-9;?]*[A-Za-z])+", " ", d.console_bytes.decode("utf-8", "replace"))
    assert f"Runtime Error ({number}): File access denied" in drawn, d.console.dump()
    assert d.console.contains(f"Address = {address}"), d.console.dump()
    assert lines[lines.index(errors[0]) + 1] == ""
    assert "INUSE.FLG" not in d.files()


@pytest.mark.parametrize("name, shown", [
    ("VADEVOZ.CMT", "Runtime Error (5): File access denied"),
    ("INUSE.FLG", "Runtime Error (5): File access denied"),
    ("VADEVOZ.CFG", "Unable to locate {dir}/VADEVOZ.CFG!"),
    ("ENGLISH.VDL", "Unable To Find {dir}/ENGLISH.VDL!"),
    ("DOOR.SYS", "No drop file found!"),
], ids=["data file", "in-use flag", "configuration", "language file", "drop file"])
def test_fifo_in_place_of_a_file_ends_at_once(door, name, shown):
    # Nothing ever writes into these FIFOs: a plain open of one would wait for ever.
    if name == "DOOR.SYS":  # a caller's session: the console is a side of its own
        d = door(caller=True, start=False)
    else:
        d = door(args=["/L"], start=False)
    (d.dir / name).unlink(missing_ok=True)
    os.mkfifo(d.dir / name)
    d.start()
    assert d.wait_exit() == 0

    def squeezed(text):  # the console wraps long paths and colours letter by letter
        return re.sub(r"\s", "", re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text))

    drawn = squeezed(d.console_bytes.decode("utf-8", "replace"))
    assert squeezed(shown.format(dir=d.dir)) in drawn, d.console.dump()
    assert "INUSE.FLG" not in d.files()
    if shown.startswith("Runtime Error"):
        # The log names the file that is not one, just before the error's own line.
        lines = log_lines(d)
        at = lines.index(entries(lines, "Runtime error #5 at ")[0])
        assert squeezed(" ".join(lines[:at])).endswith(
            squeezed(f"{d.dir}/{name} is a FIFO, not a regular file")), lines
