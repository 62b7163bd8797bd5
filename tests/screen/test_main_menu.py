"""The main menu as the caller and the sysop see it: its layout, the highlight bar and the keys
that move and select it, the help screen and the redraw key."""

import pytest

from session_helpers import (CFG_BBS_NAME, CFG_CREATE_LEVEL, CFG_OWN_DELETION, CFG_SYSOP_NAME,
                             DOOR_SYS, answer_record, bar_row, booth_record, config, hot_keys,
                             lang_string, short_string, wait_bar, wait_for_menu)


def test_layout_key_caps_fields_and_information_box(door):
    sysop = "Abcdefghijklmnopqrstuvwxyz"  # 26 characters, the most the box shows
    d = door(args=["/L"], files={"VADEVOZ.CFG": config(**{
        str(CFG_SYSOP_NAME): short_string(sysop, 26),
        str(CFG_BBS_NAME): short_string("Tiny", 26)})})
    wait_for_menu(d)
    s = d.console
    for item, row in zip(range(1, 8), range(14, 21)):
        assert s.row(row)[9:12] == f"▌{item}▐", s.dump()
        assert s.cell(11, row).bg == 7
        assert s.row(row)[12:14] == "  "
        # every item text starts at column 15 and its field ends at column 40
        assert s.row(row)[14] != " "
        assert s.row(row)[39] == " "
    assert s.row(14)[14:14 + len(lang_string(3))] == lang_string(3)
    assert s.row(14)[40:70] == "┌" + "─" * 28 + "┐"
    assert "ZAV-Vote v0.30" in s.row(15)[40:70]
    assert s.row(17)[40] == "┌" and s.row(17)[69] == "┐"
    assert lang_string(94) in s.row(17)
    assert s.row(18)[40:70] == "│ " + sysop + " │"
    bbs = s.row(19)[40:70]
    assert bbs[0] == "│" and bbs[-1] == "│" and bbs[1:-1].strip() == "Tiny"
    assert s.row(20)[40:70] == "└" + "─" * 28 + "┘"
    # the logo spells the product's name in half blocks on rows 5-10
    assert all(any(c in s.row(r)[11:69] for c in "▀▄█") for r in range(5, 11))
    # one booth (the default one), not voted in yet
    assert s.row(12).strip() == lang_string(19).strip()


@pytest.mark.parametrize("side", ["console", "caller"])
def test_bar_moves_and_wraps(door, side):
    if side == "caller":
        d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config()})
    else:
        d = door(args=["/L"], files={"VADEVOZ.CFG": config()})
    wait_for_menu(d, side)
    assert bar_row(d, side) == 14
    steps = [("up", 20), ("down", 14), ("right", 15), ("left", 14), ("up", 20), ("up", 19),
             ("down", 20), ("down", 14)]
    for key, row in steps:
        d.key(key, side=side)
        wait_bar(d, row, side)
    # Ctrl-E / Ctrl-X move it too
    d.type("\x18", side=side)
    wait_bar(d, 15, side)
    d.type("\x05", side=side)
    wait_bar(d, 14, side)


def test_low_caller_skips_unavailable_items(door):
    d = door(args=["/L", "/S5"], files={"VADEVOZ.CFG": config(**{
        str(CFG_CREATE_LEVEL): b"\x14\x00", str(CFG_OWN_DELETION): 0})})
    wait_for_menu(d)
    s = d.console
    create = lang_string(5)
    col = s.find(create)[0]
    disabled = config()[79] & 15
    assert s.cell(col, 16).fg == disabled
    assert s.cell(15, 14).fg != disabled
    for key, row in [("down", 15), ("down", 17), ("down", 19), ("up", 17), ("up", 15)]:
        d.key(key)
        wait_bar(d, row)
    # the digits of unavailable items and the sysop's hot key do nothing
    d.type("3")
    d.type("5")
    d.type(hot_keys()[9])
    d.wait_quiet()
    assert bar_row(d) == 15
    d.type("4")
    # item 4 runs: its results list is empty for this caller and waits for a key
    d.wait_for(lang_string(41))
    d.type(" ")
    wait_bar(d, 17)


def test_digits_hot_keys_help_and_redraw(door):
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config()})
    wait_for_menu(d, "caller")
    d.type("4", side="caller")
    # item 4 runs: its results list is empty for this caller and waits for a key
    d.wait_for(lang_string(41), side="caller")
    d.type(" ", side="caller")
    wait_bar(d, 17, "caller")
    d.type(hot_keys()[3].lower(), side="caller")  # item 2's hot key, in either case
    # item 2 runs: the one new booth is presented; skipping it ends the run with a key
    d.wait_for(lang_string(83), side="caller")
    d.key("esc", side="caller")
    d.wait_until(lambda: lang_string(18) in d.caller.row(22), what="the closing prompt")
    d.type(" ", side="caller")
    wait_bar(d, 15, "caller")
    d.type("?", side="caller")
    d.wait_for("Number/Letter Beside The Option Too. :)", side="caller")
    assert d.caller.find("Main Menu Help")[1] == 13
    d.type("x", side="caller")
    d.wait_gone("Main Menu Help", side="caller")
    wait_bar(d, 15, "caller")
    # key 3 (as after a sysop chat) sends logo and menu again and keeps the item
    before = len(d.caller_bytes)
    d.type("\x03", side="caller")
    d.wait_until(lambda: b"\x1b[14;10H\x1b[0;1;47;37m" in d.caller_bytes[before:]
                 and "\u2588".encode("cp437") in d.caller_bytes[before:],
                 what="the redrawn logo and menu")
    d.wait_quiet()
    assert bar_row(d, "caller") == 15



MINE = booth_record("Mine", "Mine?", creator="Mary Jones", slot=1)
THEIRS = booth_record("Theirs", "Theirs?", creator="Sam Sysop", slot=2)


def own_deletion_door(door):
    """Mary Jones (level 50, below the sysop level of 255) with OwnBoothDeletion on, on a door
    holding one booth of hers and one of the sysop's."""
    d = door(caller=True, files={
        "DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**{str(CFG_OWN_DELETION): 1}),
        "VADEVOZ.IDX": MINE + THEIRS,
        "VADEVOZ.ASR": answer_record(["Yes", "No"]) + answer_record(["Up", "Down"])})
    wait_for_menu(d, "caller")
    return d


def test_own_booth_deletion_item_is_drawn_enabled(door):
    d = own_deletion_door(door)
    s = d.caller
    item4, item5 = lang_string(6), lang_string(10)
    assert s.row(18)[14:14 + len(item5)] == item5, s.dump()
    # Item 5's text in the colours of an enabled item (item 4's, letter case by letter case),
    # never in ColourDisabled.
    enabled = {}
    for i, ch in enumerate(item4):
        if ch != " ":
            enabled.setdefault(ch.isupper(), s.cell(15 + i, 17).fg)
    disabled = config()[79] & 15
    assert disabled not in enabled.values()
    for i, ch in enumerate(item5):
        if ch != " ":
            assert s.cell(15 + i, 18).fg == enabled[ch.isupper()], (i, ch, s.dump())
    # The bar on item 5 carries the same text.
    d.type("5", side="caller")
    d.wait_for(lang_string(39), side="caller")
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")
    assert bar_row(d, "caller") == 18
    assert s.row(18)[13:14 + len(item5)] == " " + item5


@pytest.mark.parametrize("way", ["cursor", "digit", "hot key"])
def test_item_5_leads_a_low_caller_straight_to_own_booth_deletion(door, way):
    d = own_deletion_door(door)
    s = d.caller
    if way == "cursor":
        # Neither down from item 4 nor up from item 6 skips item 5.
        for key, row in [("down", 15), ("down", 16), ("down", 17), ("down", 18), ("down", 19),
                         ("up", 18)]:
            d.key(key, side="caller")
            wait_bar(d, row, "caller")
        d.key("enter", side="caller")
    elif way == "digit":
        d.type("5", side="caller")
    else:
        # The sysop menu's hot key is the sysop's alone; the deletion's works in either case.
        d.type(hot_keys()[6], side="caller")
        d.wait_quiet()
        assert bar_row(d, "caller") == 14 and not s.contains(lang_string(39))
        d.type(hot_keys()[9].lower(), side="caller")
    # Straight to the booth list of the deletion, holding the caller's own booth alone: no
    # sysop menu on the way.
    d.wait_for(lang_string(39), side="caller")
    d.wait_quiet()
    assert "1. Mine" in s.row(7), s.dump()
    assert not s.contains("Theirs")
    assert not any(s.contains(lang_string(n)) for n in (7, 11, 12, 13)), s.dump()
    # Deleting it removes her booth and keeps the sysop's, which takes over answer record 1.
    d.type("\r", side="caller")
    d.wait_for(lang_string(72).replace("%B", "Mine"), side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(73), side="caller")
    d.type(" ", side="caller")
    wait_for_menu(d, "caller")
    assert bar_row(d, "caller") == 18
    files = d.files()
    assert files["VADEVOZ.IDX"] == booth_record("Theirs", "Theirs?", creator="Sam Sysop", slot=1)
    assert files["VADEVOZ.ASR"] == answer_record(["Up", "Down"])
    assert 'Mary Jones deleted the booth "Mine".' in files["VADEVOZ.LOG"].decode("cp437")
