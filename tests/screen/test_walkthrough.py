"""A caller and the sysop walking through the door: what the caller's terminal shows must be
what the sysop's console shows, row for row (rows 1-24), also where the door's text runs to the
last column."""

from session_helpers import CFG_SYSOP_LEVEL, DOOR_SYS, config, wait_for_menu


def sysop_door(door, **files):
    return door(caller=True, files={
        "DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**{str(CFG_SYSOP_LEVEL): b"\x32\x00"}),
        **files})


def screen_rows(side):
    return [side.row(r) for r in range(1, 25)]


def test_log_with_full_width_lines_pages_alike_on_both_screens(door):
    # Entries written in 2026 and later fill all 80 columns (three-digit year, 61 characters
    # of message); each must take one row on the console as it does on the caller's terminal.
    lines = [f"12-Dec-126 02:20p ∙Entry {i:02} ".ljust(80, "x") for i in range(40)]
    d = sysop_door(door, **{"VADEVOZ.LOG": "\r\n".join(lines) + "\r\n"})
    wait_for_menu(d, "caller")
    d.type("5", side="caller")
    d.wait_for("View The Log", side="caller")
    d.type("3", side="caller")
    d.wait_for("More?", side="caller")
    d.wait_until(lambda: d.console.contains("More?"), what="the prompt on the console")
    d.wait_quiet()
    assert d.caller.row(1).startswith("12-Dec-126 02:20p ∙Entry 00")
    assert d.caller.row(23).startswith("12-Dec-126 02:20p ∙Entry 22")
    assert screen_rows(d.console) == screen_rows(d.caller)
