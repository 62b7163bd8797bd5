"""The sysop menu in the real door: deleting a booth (checked in every file on disk), and a
caller locked out from the menu who is kept out of the next session."""

import struct

from session_helpers import (CFG_SYSOP_NAME, DOOR_SYS, config, lang_string, log_text,
                             short_string, wait_for_menu)

BOOTH, ANSWERS, USER, HEADER = 158, 577, 171, 71


def booth(title, slot):
    rec = bytearray(BOOTH)
    rec[0:21] = short_string(title, 20)
    rec[21:70] = short_string(title + "?", 48)
    rec[119:150] = short_string("Sam Sysop", 30)
    struct.pack_into("<i", rec, 151, 2461000)
    rec[155] = slot
    return bytes(rec)


def answers(first):
    rec = bytearray(ANSWERS)
    rec[0] = 2
    rec[19:50] = short_string(first, 30)
    rec[50:81] = short_string("Other", 30)
    return bytes(rec)


def user(name, voted):
    rec = bytearray(USER)
    rec[0:31] = short_string(name, 30)
    for n, v in voted.items():
        rec[61 + n] = v
    return bytes(rec)


def comment(booth_no, author, text):
    head = bytearray(HEADER)
    head[0] = booth_no
    head[1:32] = short_string(author, 30)
    head[32:63] = short_string(author, 30)
    struct.pack_into("<iBHB", head, 63, 2461000, 1, len(text), 0)
    return bytes(head) + text.encode("cp437")


def sysop_door(door, **files):
    return door(args=["/L"], files={
        "VADEVOZ.CFG": config(**{str(CFG_SYSOP_NAME): short_string("Sam Sysop", 26)}), **files})


def test_sysop_deletes_a_booth_everywhere(door):
    d = sysop_door(door, **{
        "VADEVOZ.IDX": booth("Old Poll", 2) + booth("New Poll", 1),
        "VADEVOZ.ASR": answers("new") + answers("old"),
        "VADEVOZ.USR": user("Ann Other", {1: 2, 2: 1}) + user("Sam Sysop", {2: 2}),
        "VADEVOZ.CMT": comment(1, "Ann Other", "Goodbye") + comment(2, "Ann Other", "Stays"),
    })
    wait_for_menu(d)
    d.type("5")
    d.wait_for(lang_string(11))  # the sysop menu's items replace the main menu's
    d.type("1")
    d.wait_for(lang_string(39))
    d.type("1\r")
    d.wait_for("Old Poll?")
    d.type("y")
    d.wait_for(lang_string(73))
    d.type(" ")
    d.wait_for(lang_string(12))  # back in the sysop menu
    d.key("esc")
    wait_for_menu(d)
    assert lang_string(3) in d.console.row(14), "the main menu items are back"

    idx = d.read_file("VADEVOZ.IDX")
    assert len(idx) == BOOTH and idx[1:1 + idx[0]] == b"New Poll"
    assert idx[155] == 1, "the remaining booth keeps its answer record"
    asr = d.read_file("VADEVOZ.ASR")
    assert len(asr) == ANSWERS and asr[20:23] == b"new"
    usr = d.read_file("VADEVOZ.USR")
    assert len(usr) == 2 * USER
    assert usr[62:64] == bytes([1, 0]), "votes of the later booth move down"
    assert usr[USER + 62:USER + 64] == bytes([2, 0])
    assert d.read_file("VADEVOZ.CMT") == comment(1, "Ann Other", "Stays")
    assert 'deleted the booth "Old Poll"' in log_text(d).replace("\r\n ", " ")


def test_locked_out_caller_is_kept_out_next_time(door):
    d = sysop_door(door)
    wait_for_menu(d)
    d.type("5")
    d.wait_for(lang_string(11))
    d.type("2")
    d.wait_for(lang_string(84))
    d.type("mary jones\r")
    d.wait_for(lang_string(85))
    d.type(" ")
    d.wait_gone(lang_string(85))
    d.key("esc")
    wait_for_menu(d)
    assert d.read_file("VADEVOZ.LOK").endswith(b"Mary Jones\r\n")
    assert "MARY JONES" in log_text(d)
    d.type("q")
    d.wait_quiet()
    if d.running:
        d.key("enter")
    assert d.wait_exit() == 0

    # Mary Jones calls in on the link and meets the lock-out notice.
    caller = door(caller=True, files={
        "DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(),
        "VADEVOZ.LOK": d.read_file("VADEVOZ.LOK")})
    caller.wait_for("Has Locked You Out Of This Door.", side="caller")
    caller.type(" ", side="caller")
    assert caller.wait_exit() == 0
