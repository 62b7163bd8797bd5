"""A caller and the sysop walking through the door: what the caller's terminal shows must be
what the sysop's console shows, row for row (rows 1-24), also where the door's text runs to the
last column."""

import termios

from session_helpers import (CFG_SYSOP_LEVEL, CFG_USE_FOSSIL, DOOR_SYS, config, lang_string,
                             start_on_serial_device, wait_for_menu)


def sysop_door(door, **files):
    return door(caller=True, files={
        "DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**{str(CFG_SYSOP_LEVEL): b"\x32\x00"}),
        **files})


def screen_rows(side):
    return [side.row(r) for r in range(1, 25)]


def test_display_file_with_full_width_lines_shows_alike_on_both_screens(door):
    # Sysops' art is often exactly 80 columns wide with CR LF after every line: the console
    # must lay it out as the caller's BBS terminal does (the wrap at column 80 comes at once,
    # so each such line is followed by an empty row on both screens).
    art = "".join(f"\x1b[1;3{i % 7 + 1}m" + f"Line {i} ".ljust(80, "#") + "\r\n" for i in range(5))
    d = sysop_door(door, **{"MAINHELP.ANS": art})
    wait_for_menu(d, "caller")
    d.type("?", side="caller")
    d.wait_for("Line 4", side="caller")
    d.wait_until(lambda: d.console.contains("Line 4"), what="the help file on the console")
    d.wait_for(lang_string(18), side="caller")
    d.wait_for(lang_string(18))  # rows 1-21 are complete; row 22 turns the spinner
    first = d.caller.find("Line 0")[1]
    assert [d.caller.row(first + 2 * i)[:6] for i in range(5)] == [f"Line {i}" for i in range(5)]
    assert screen_rows(d.console)[:21] == screen_rows(d.caller)[:21]


def test_time_running_out_on_a_serial_line_tells_the_caller_and_ends(door):
    # The caller on a serial device (the door's own driver), the sysop taking the time away:
    # the notice still reaches the caller and the program ends instead of spinning forever.
    d = start_on_serial_device(door, config(**{str(CFG_USE_FOSSIL): 0}))
    d.key("pgdn", times=12)  # 60 minutes less 60
    d.type("1", side="caller")  # the next key wait finds the time gone
    assert d.wait_exit() == 0
    notice = lang_string(79)
    d.wait_for(notice, side="caller")
    assert d.console.contains(notice)
    assert termios.tcgetattr(d.caller.slave) == d.caller.found_modes
