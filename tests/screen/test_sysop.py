"""The sysop menu in the real door: deleting a booth (checked in every file on disk), and a
caller locked out from the menu who is kept out of the next session."""

from session_helpers import (ANSWER_SIZE, BOOTH_SIZE, CFG_SYSOP_NAME, DOOR_SYS, USER_SIZE,
                             answer_record, booth_record, comment_record, config, lang_string,
                             log_text, short_string, user_record, wait_for_menu)


def booth(title, slot):
    return booth_record(title, title + "?", creator="Sam Sysop", slot=slot)


def answers(first):
    return answer_record([first, "Other"])


def sysop_door(door, **files):
    return door(args=["/L"], files={
        "VADEVOZ.CFG": config(**{str(CFG_SYSOP_NAME): short_string("Sam Sysop", 26)}), **files})


def test_sysop_deletes_a_booth_everywhere(door):
    d = sysop_door(door, **{
        "VADEVOZ.IDX": booth("Old Poll", 2) + booth("New Poll", 1),
        "VADEVOZ.ASR": answers("new") + answers("old"),
        "VADEVOZ.USR": (user_record("Ann Other", voted={1: 2, 2: 1})
                        + user_record("Sam Sysop", voted={2: 2})),
        "VADEVOZ.CMT": (comment_record(1, "Ann Other", "Goodbye")
                        + comment_record(2, "Ann Other", "Stays")),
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
    assert len(idx) == BOOTH_SIZE and idx[1:1 + idx[0]] == b"New Poll"
    assert idx[155] == 1, "the remaining booth keeps its answer record"
    asr = d.read_file("VADEVOZ.ASR")
    assert len(asr) == ANSWER_SIZE and asr[20:23] == b"new"
    usr = d.read_file("VADEVOZ.USR")
    assert len(usr) == 2 * USER_SIZE
    assert usr[62:64] == bytes([1, 0]), "votes of the later booth move down"
    assert usr[USER_SIZE + 62:USER_SIZE + 64] == bytes([2, 0])
    assert d.read_file("VADEVOZ.CMT") == comment_record(1, "Ann Other", "Stays")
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
