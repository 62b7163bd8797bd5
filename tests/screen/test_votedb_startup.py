"""User start-up in the real door: the default booth of a new door directory, a locked-out
caller, and an automatic run with nothing new."""

from session_helpers import (ANSWER_SIZE, BOOTH_SIZE, DOOR_SYS, MENU_BORDER, answer_record,
                             booth_record, config, read_short_string, user_record,
                             wait_for_menu)


def remote_files(**extra):
    """A caller on the standard-input link, reaching the main menu without an alias choice."""
    return {"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(), **extra}


def test_new_door_directory_gets_the_default_booth(door):
    d = door(caller=True, files=remote_files())
    wait_for_menu(d, "caller")
    idx = d.read_file("VADEVOZ.IDX")
    asr = d.read_file("VADEVOZ.ASR")
    assert len(idx) == BOOTH_SIZE and len(asr) == ANSWER_SIZE
    assert read_short_string(idx, 0) == "BBS Activities"
    assert read_short_string(idx, 119) == "ZAV-Vote"
    assert idx[155] == 1  # its answer slot
    assert [read_short_string(asr, 19 + 31 * k) for k in range(asr[0])] == [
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
    d = door(caller=True, args=["/A"], files=remote_files(**{
        "VADEVOZ.IDX": booth_record("Polls", "", created=0, slot=1),
        "VADEVOZ.ASR": answer_record(["", ""]),
        "VADEVOZ.USR": user_record("Mary Jones", voted={1: 2})}))
    assert d.wait_exit() == 0
    assert MENU_BORDER not in d.caller.row(23), "no main menu"
    assert "Polls" not in d.caller.text(), "no booth was presented"
