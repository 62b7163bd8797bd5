"""Start-up with a broken installation: no VADEVOZ.CFG, one of another version, the current
directory's configuration against the program directory's, and no drop file. Each failure is
shown to the sysop alone and ends with exit code 0, writing no log and no INUSE.FLG.

The screens are read while the door pauses over its message: at its end the console is
scrolled up a line to leave the sysop's prompt below the last screen."""

import pytest

import harness
from session_helpers import DOOR_SYS, wait_for_menu


def shipped_config(**changes):
    """The shipped VADEVOZ.CFG, with bytes at offsets changed."""
    binary = harness.door_binary()
    if binary is None or not (binary.parent / "VADEVOZ.CFG").exists():
        pytest.skip("the door and its configuration are not built")
    cfg = bytearray((binary.parent / "VADEVOZ.CFG").read_bytes())
    for offset, value in changes.items():
        cfg[int(offset[1:])] = value
    return bytes(cfg)


def joined(side):
    """The screen as one string: a line that wrapped at column 80 reads on unbroken."""
    return "".join(side.text())


def assert_left_nothing_behind(d, written):
    left = set(d.files())
    assert not any(name.upper().endswith(".LOG") for name in left), left
    assert "INUSE.FLG" not in left
    assert left <= set(written), left - set(written)


def test_no_configuration_anywhere(door):
    d = door(args=["/L"], shipped=False)
    d.wait_for("Please run zavvote-config to create a new one.")
    expected = f"ERROR!  Unable to locate {d.dir}/VADEVOZ.CFG!"
    screen = joined(d.console)
    assert screen.startswith(expected), screen[:200]
    row = (len(expected) + 79) // 80 + 1
    assert d.console.row(row).startswith("Please run zavvote-config to create a new one.")
    assert d.wait_exit() == 0
    assert b"\x07" in d.console_bytes, "the message rings the bell"
    assert_left_nothing_behind(d, [])


@pytest.mark.parametrize("content", [b"", b"\x01", None], ids=["empty", "one byte", "version 1"])
def test_configuration_of_another_version(door, content):
    if content is None:
        content = shipped_config(b0=1)
    d = door(args=["/L"], shipped=False, files={"VADEVOZ.CFG": content})
    d.wait_for("Please run zavvote-config and the configuration file will be updated.")
    assert d.console.row(1).startswith("ERROR!  An invalid version of VADEVOZ.CFG is being used!")
    assert not d.console.row(2).strip()
    assert d.console.row(3).startswith("Please run zavvote-config and the configuration file")
    assert d.wait_exit() == 0
    assert_left_nothing_behind(d, ["VADEVOZ.CFG"])


@pytest.mark.parametrize("in_current, in_program, starts", [
    ("good", "version 1", True),
    ("version 1", "good", False),
    (None, "good", True),
], ids=["current wins", "current wins even when bad", "program directory"])
def test_current_directory_before_program_directory(door, tmp_path, in_current, in_program,
                                                    starts):
    # The good one without the new caller's alias choice: the session goes straight to the menu.
    configs = {"good": shipped_config(b102=0), "version 1": shipped_config(b0=1)}
    here = tmp_path / "here"
    here.mkdir()
    if in_current:
        (here / "vadevoz.cfg").write_bytes(configs[in_current])
    d = door(args=["/L"], shipped=False, cwd=here, start=False,
             files={"VADEVOZ.CFG": configs[in_program]})
    src = d.binary.parent / "ENGLISH.VDL"
    if src.exists():
        d.write_file("ENGLISH.VDL", src.read_bytes())
    d.start()
    if starts:
        wait_for_menu(d)
        assert not d.console.contains("ERROR!")
    else:
        d.wait_for("An invalid version of VADEVOZ.CFG")
        assert d.wait_exit() == 0


def test_no_drop_file_shows_the_error_box(door):
    # A caller on the standard streams: the sysop watches the console pty.
    d = door(caller=True)
    d.wait_for("No drop file found!")
    con = d.console
    assert con.row(2)[24:55] == "┌─┤ Error ├───────────────────┐"
    assert con.row(3)[24:55] == "│" + " " * 29 + "│"
    assert con.row(4)[24:55] == "│     No drop file found!     │"
    assert con.row(5)[24:55] == "│" + " " * 29 + "│"
    assert con.row(6)[24:55] == "└─────────────────────────────┘"
    assert con.find("No drop file found!") == (31, 4)
    assert not con.row(2)[:24].strip() and not con.row(2)[55:].strip()
    red, white, yellow = 4, 15, 14
    assert con.cell(25, 2).fg == red and con.cell(55, 6).fg == red
    assert all(con.cell(c, 2).fg == white for c in range(29, 34))
    assert con.cell(35, 2).fg == red
    assert all(con.cell(c, 4).fg == yellow for c in range(31, 50))
    assert d.wait_exit() == 0
    assert d.console_bytes.count(b"\x07") >= 3, "three tones"
    assert not d.caller.contains("No drop file"), "nothing reaches the caller"
    assert_left_nothing_behind(d, ["VADEVOZ.CFG", "ENGLISH.VDL"])


def test_lower_case_door_sys_in_the_drop_file_path(door, tmp_path):
    node = tmp_path / "node7"
    node.mkdir()
    # LF line ends, as a Linux BBS may write them.
    text = DOOR_SYS.replace("MARY JONES", "mARY o'BRIEN").replace("\r\n", "\n")
    (node / "door.sys").write_bytes(text.encode())
    d = door(caller=True, args=[f"/P{node}", "/N7"])
    d.wait_until(lambda: "Mary O'brien" in joined(d.console) or
                 "Mary O'brien" in joined(d.caller), what="the caller's name")
    assert not d.console.contains("No drop file found!")
