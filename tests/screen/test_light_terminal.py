"""A caller whose terminal's own colours are black on white sees every screen as a caller on a
black terminal does: wherever the door resets the attributes or clears, it names its own
colours, so no cell of a screen is left in the terminal's default background, and no
character in its default foreground (black, on a black background). Only the hand-back to
the BBS at the end returns to the terminal's own colours."""

import time

from session_helpers import (CFG_ALIASES, CFG_CREATE_LEVEL, DOOR_SYS, answer_record, booth_record,
                             config, lang_string, wait_for_menu)


def database():
    return {
        "VADEVOZ.IDX": booth_record("Lunch", "What shall we eat?", creator="Sam Sysop", slot=1,
                                    votes=1)
        + booth_record("Colours", "Which colour?", creator="Sam Sysop", slot=2, votes=1),
        "VADEVOZ.ASR": answer_record(["Pizza", "Soup", "Salad"], [4, 0, 1])
        + answer_record(["Red", "Blue"], [1, 1]),
    }


def defaults_shown(side):
    """(column, row, char, which) of every cell of rows 1-24 in a default colour: any cell in
    the default background, or a character in the default foreground."""
    bad = []
    for y in range(24):
        line = side.screen.buffer[y]
        for x in range(side.screen.columns):
            cell = line[x]
            if cell.bg == "default":
                bad.append((x + 1, y + 1, cell.data, "bg"))
            elif cell.data != " " and cell.fg == "default":
                bad.append((x + 1, y + 1, cell.data, "fg"))
    return bad


def whole_screen(side):
    """pyte keeps only the cells written so far and erases only those; a terminal erases every
    cell. Every cell is written once, in the terminal's own colours, before the door starts."""
    screen = side.screen
    for y in range(screen.lines):
        for x in range(screen.columns):
            screen.buffer[y][x] = screen.default_char


def test_every_screen_of_a_session_keeps_the_doors_own_colours(door):
    d = door(start=False, caller=True, files={
        "DOOR.SYS": DOOR_SYS, **database(),
        "VADEVOZ.CFG": config(**{str(CFG_ALIASES): 0, str(CFG_CREATE_LEVEL): b"\xff\x00"})})
    s = d.caller
    whole_screen(s)
    assert len(defaults_shown(s)) == 24 * 80  # what the check sees before the door draws
    d.start()
    seen = []

    def check(what, spinner=False):
        if spinner:  # the waiting spinner keeps drawing: give the screen a moment instead
            time.sleep(0.5)
        else:
            d.wait_quiet()
        bad = defaults_shown(s)
        assert not bad, f"{what}: {len(bad)} cells in default colours, first {bad[:5]}\n{s.dump()}"
        seen.append(what)

    wait_for_menu(d, "caller")
    check("main menu")
    d.type("?", side="caller")
    d.wait_for("Main Menu Help", side="caller")
    check("main menu help", spinner=True)
    d.type("x", side="caller")
    wait_for_menu(d, "caller")
    check("main menu again")
    d.type("1", side="caller")
    d.wait_for(lang_string(40), side="caller")
    check("booth list")
    d.key("enter", side="caller")
    d.wait_for("What shall we eat?", side="caller")
    check("voting screen")
    d.key("down", side="caller")
    d.key("enter", side="caller")
    d.wait_for(lang_string(86), side="caller")
    check("vote confirmation")
    d.key("enter", side="caller")
    d.wait_until(lambda: "[Yes]" in s.row(21), what="the comments question")
    check("results")
    d.key("esc", side="caller")
    d.wait_until(lambda: lang_string(18).split()[0] in s.row(18), what="the closing prompt")
    check("results closing prompt", spinner=True)
    d.type(" ", side="caller")
    wait_for_menu(d, "caller")
    d.type("4", side="caller")
    d.wait_for(lang_string(41), side="caller")
    check("results list")
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")
    d.type("6", side="caller")  # the about box (no aliases: no setup menu)
    before = s.dump()
    d.wait_until(lambda: s.dump() != before, what="the about box")
    check("about box", spinner=True)
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")
    check("main menu at the end")
    assert len(seen) == 11
