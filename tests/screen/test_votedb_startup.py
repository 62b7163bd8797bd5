"""User start-up in the real door: the default booth of a new door directory, a locked-out
caller, and an automatic run with nothing new."""

import struct

import pytest

import harness

DOOR_SYS = "\r\n".join(["COM1:", "2400", "", "", "", "", "", "", "", "MARY JONES", "", "", "",
                        "", "50", "", "", "", "60", "GR"]) + "\r\n"

BOOTH_SIZE, ANSWER_SIZE, USER_SIZE = 158, 577, 171


def remote_files(**extra):
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    cfg = bytearray((binary.parent / "VADEVOZ.CFG").read_bytes())
    cfg[112], cfg[113] = 1, 0  # the standard-input link
    return {"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": bytes(cfg), **extra}


def short_string(data, at):
    return data[at + 1:at + 1 + data[at]].decode("cp437")


def user_record(name, voted):
    v = bytearray(100)
    for n, x in voted.items():
        v[n - 1] = x
    b = name.encode("cp437")
    return bytes([len(b)]) + b + bytes(30 - len(b)) + bytes(31) + bytes(v) + bytes(9)


def wait_for_menu(door, side):
    door.wait_until(lambda: "▀■▄■▀■▄■" in door.side(side).row(23), what="the main menu")


def test_new_door_directory_gets_the_default_booth(door):
    d = door(caller=True, files=remote_files())
    wait_for_menu(d, "caller")
    idx = d.read_file("VADEVOZ.IDX")
    asr = d.read_file("VADEVOZ.ASR")
    assert len(idx) == BOOTH_SIZE and len(asr) == ANSWER_SIZE
    assert short_string(idx, 0) == "BBS Activities"
    assert short_string(idx, 119) == "ZAV-Vote"
    assert idx[155] == 1  # its answer slot
    assert [short_string(asr, 19 + 31 * k) for k in range(asr[0])] == [
        "Files!", "Onlines!", "Messages!", "Files & Messages!"]
    log = d.read_file("VADEVOZ.LOG").decode("cp437")
    assert log.count('Default booth "BBS Activities" created.') == 1
    # Lists created empty beside the database.
    assert d.read_file("VADEVOZ.LOK") == b"" and d.read_file("VADEVOZ.FLT") == b""


def test_locked_out_caller_sees_the_notice_and_leaves_no_record(door):
    d = door(caller=True, files=remote_files(**{"VADEVOZ.LOK": "; trouble\r\nmary JONES\r\n"}))
    d.wait_for("Has Locked You Out Of This Door.", side="caller")
    d.type(" ", side="caller")
    assert d.wait_exit() == 0
    assert d.read_file("VADEVOZ.USR") == b""
    assert "VADEVOZ.IDX" not in d.files(), "start-up stopped before the booths"


def test_automatic_run_with_nothing_new_ends_at_once(door):
    idx = bytearray(BOOTH_SIZE)
    idx[0:6] = b"\x05Polls"
    idx[155] = 1
    asr = bytes([2]) + bytes(576)
    d = door(caller=True, args=["/A"], files=remote_files(**{
        "VADEVOZ.IDX": bytes(idx), "VADEVOZ.ASR": asr,
        "VADEVOZ.USR": user_record("Mary Jones", {1: 2})}))
    assert d.wait_exit() == 0
    assert "▀■▄■▀■▄■" not in d.caller.row(23), "no main menu"
    assert "Polls" not in d.caller.text(), "no booth was presented"
