"""Today's terminals on both sides of the door: the caller's keys as xterm, PuTTY and UTF-8
terminals send them, the sysop's console at any size, and messages that replace one another on
a row without leaving pieces behind (read back on the caller's terminal and on the console,
cell by cell)."""

import harness
from session_helpers import (ANSWER_SIZE, BOOTH_SIZE, CFG_ALIASES, CFG_SYSOP_LEVEL, DOOR_SYS,
                             answer_record, booth_record, config, day_number, lang_string,
                             log_text, short_string, today, user_record, wait_for_menu)
from test_create import CFG_ANONYMOUS, CFG_SEVERAL_VOTES, TITLE_LABEL, answer
from test_create import start as start_creator
from test_sysop import answers, booth

CFG_SEVERAL_ADDED = 92
STATUS = "ZAV Voting Door v0.30ß"


def differences(d, console_rows, caller_rows):
    """Cells where the console's rows look different from the caller's: the character and
    its colours (a blank's foreground cannot be seen, only its background). Blinking is left
    out: after a blinking frame colour the caller's terminal can keep blinking where the
    console does not, a fault of the colour tracking outside these tests."""
    def look(c):
        return (c.ch, c.bg) if c.ch == " " else (c.ch, c.fg, c.bg)

    wrong = []
    for cr, kr in zip(console_rows, caller_rows):
        for col in range(1, 81):
            a, b = d.console.cell(col, cr), d.caller.cell(col, kr)
            if look(a) != look(b):
                wrong.append(f"console {col};{cr} {look(a)} / caller {col};{kr} {look(b)}")
    return wrong


def wait_same(d, console_rows, caller_rows, what):
    try:
        d.wait_until(lambda: not differences(d, console_rows, caller_rows), what=what)
    except AssertionError as e:
        raise AssertionError("\n".join(differences(d, console_rows, caller_rows)[:20]) +
                             f"\n{e}") from None


# ---- the caller's keys ----

def create_booth(d, title_keys, question_keys):
    """Booth creation from the main menu with the keys given for the title and the question
    (each ending in Enter), two answers; the booth is saved."""
    d.type("3", side="caller")
    d.wait_for(TITLE_LABEL, side="caller")
    for keys in title_keys:
        d.type(keys, side="caller")
    d.wait_for("Question :", side="caller")
    for keys in question_keys:
        d.type(keys, side="caller")
    d.wait_for(lang_string(28), side="caller")
    for text, nxt in [("spring", "Answer #02"), ("summer", "Answer #03"),
                      ("", lang_string(30))]:
        answer(d, text, nxt)
    d.type("n", side="caller")
    d.type("\r", side="caller")
    d.wait_for(lang_string(31), side="caller")
    d.type("y", side="caller")
    wait_for_menu(d, "caller")


def created_booth(d):
    files = d.files()
    return files["VADEVOZ.IDX"][BOOTH_SIZE:], files["VADEVOZ.ASR"][ANSWER_SIZE:]


def test_xterm_and_putty_editing_keys_in_booth_creation(door):
    d = start_creator(door)
    # Title: PuTTY's Home (ESC [ 1 ~), Right and End in application mode (ESC O C, ESC O F).
    title = ["fvourite seaso", "\x1b[1~", "\x1bOC", "a", "\x1bOF", "n", "\r"]
    # Question: xterm's Delete (ESC [ 3 ~) and End (ESC [ F), Ctrl-Left (ESC [ 1 ; 5 D),
    # and PgUp and F5, which do nothing.
    question = ["Which seasonn", "\x1b[1;5D", "\x1b[3~", "\x1b[5~", "\x1b[15~", "\x1b[F",
                " do you like?", "\r"]
    create_booth(d, title, question)
    idx, asr = created_booth(d)
    assert idx == booth_record("Favourite season", "Which season do you like?", "",
                               "Mary Jones", 0, day_number(today()), 2, 0)
    assert asr == answer_record(["Spring", "Summer"])


def test_utf8_caller_corrects_a_typo_with_backspace_127(door):
    d = door(start=False, caller=True, args=["/U"], files={
        "DOOR.SYS": DOOR_SYS,
        "VADEVOZ.CFG": config(**{str(CFG_ANONYMOUS): 0, str(CFG_SEVERAL_VOTES): 0})})
    d.caller = harness.Side("caller", "utf-8")
    d.start()
    wait_for_menu(d, "caller")
    create_booth(d, ["Favourx\x7fite séason" + "\x7f" * 5 + "eason", "\r"],
                 ["Which one?", "\r"])
    idx, _ = created_booth(d)
    assert idx[:21] == short_string("Favourite season", 20)


# ---- the sysop's console at any size ----

def caller_session(door, size, **kw):
    d = door(caller=True, console_size=size,
             files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config()}, **kw)
    wait_for_menu(d, "caller")
    return d


def assert_whole_screen(d, rows):
    """The console shows the caller's screen with the status line below it: rows 1-24 on a
    console of 25 rows or more, rows 2-24 (and the status line on row 24) on 24 rows."""
    if rows >= 25:
        wait_same(d, range(1, 25), range(1, 25), "the console showing the caller's screen")
        status = 25
    else:
        wait_same(d, range(1, 24), range(2, 25), "the console showing rows 2-25")
        status = 24
    d.wait_until(lambda: STATUS in d.console.row(status) and "Mary Jones" in d.console.row(
        status), what=f"the status line on row {status}")


def test_console_of_80x24_shows_rows_2_to_25(door):
    d = caller_session(door, (80, 24))
    assert_whole_screen(d, 24)
    # Another screen: the main menu's help, drawn down to row 22.
    d.type("?", side="caller")
    d.wait_for("Number/Letter Beside", side="caller")
    assert_whole_screen(d, 24)


def test_console_smaller_than_80x24_shows_a_notice_until_it_is_large_enough(door):
    d = caller_session(door, (60, 18))
    notice = "Console too small: ZAV-Vote needs 80 x 24 (now 60 x 18)"
    d.wait_for(notice)
    col, row = d.console.find(notice)
    assert (row, col) == (9, 3), "centred"
    assert all(not d.console.row(r).strip() for r in range(1, 19) if r != 9)
    # The caller works on as ever.
    d.key("down", side="caller")
    d.wait_until(lambda: d.caller.cell(15, 15).bg != 0, what="the bar on item 2")
    d.resize_console(80, 25)
    assert_whole_screen(d, 25)


def test_console_resized_from_100x30_to_80x25_is_repainted_whole(door):
    d = caller_session(door, (100, 30))
    assert_whole_screen(d, 30)
    assert not d.console.row(26).strip()
    with d._lock:
        d.console.screen.reset()  # what a terminal may lose when its window shrinks
    d.resize_console(80, 25)
    assert_whole_screen(d, 25)


# ---- messages that replace one another ----

def sysop_caller(door, aliases=0, **files):
    return door(caller=True, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**{
        str(CFG_SYSOP_LEVEL): b"\x32\x00", str(CFG_ALIASES): aliases}), **files})


def test_delete_question_replaces_the_number_prompt_cleanly(door):
    d = sysop_caller(door, **{"VADEVOZ.IDX": booth("Old Poll", 2) + booth("New Poll", 1),
                              "VADEVOZ.ASR": answers("new") + answers("old")})
    wait_for_menu(d, "caller")
    d.type("5", side="caller")
    d.wait_for(lang_string(11), side="caller")
    d.type("1", side="caller")
    d.wait_for(lang_string(39), side="caller")
    d.type("1", side="caller")
    d.wait_for(lang_string(38), side="caller")  # the number prompt on row 21
    d.type("\r", side="caller")
    question = lang_string(72).replace("%B", "Old Poll") + " [No ]"
    d.wait_until(lambda: d.caller.row(21).strip() == question, what="the question alone")
    wait_same(d, [21], [21], "the console's row 21 as the caller's")
    d.type("n", side="caller")
    d.wait_for(lang_string(12), side="caller")


def test_taken_alias_message_replaces_the_key_help_cleanly(door):
    mary = bytearray(user_record("Mary Jones"))
    mary[31:62] = short_string("Mj", 30)
    d = sysop_caller(door, aliases=1, **{"VADEVOZ.USR": bytes(mary) + user_record("Ann Other")})
    wait_for_menu(d, "caller")
    assert lang_string(17) in d.caller.row(22)
    d.type("6", side="caller")
    d.wait_for(lang_string(15), side="caller")
    d.type("2", side="caller")
    d.wait_for(lang_string(65), side="caller")
    d.type("\b\bann other\r", side="caller")
    taken = lang_string(92) + "  ["  # and the spinner in the key box

    def alone():
        text = d.caller.row(22).strip()
        return text.startswith(taken) and text.endswith("]") and len(text) == len(taken) + 2

    d.wait_until(alone, what="the message alone")
    wait_same(d, [22], [22], "the console's row 22 as the caller's")
    d.type(" ", side="caller")
    d.wait_until(lambda: not d.caller.row(22).strip(), what="row 22 cleared")
    assert user_record("Ann Other") in d.read_file("VADEVOZ.USR")
    assert d.read_file("VADEVOZ.USR")[31:34] == short_string("Mj", 30)[:3]


def test_answer_thrown_away_with_esc_is_not_logged(door):
    open_booth = bytearray(booth("Old Poll", 1))
    open_booth[150] = 1 << 1  # callers may add answers
    d = door(caller=True, files={
        "DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**{str(CFG_SEVERAL_ADDED): 1}),
        "VADEVOZ.IDX": bytes(open_booth), "VADEVOZ.ASR": answers("new")})
    wait_for_menu(d, "caller")
    d.type("1", side="caller")
    d.wait_for("Old Poll", side="caller")
    d.type("\r", side="caller")
    d.wait_for("Add", side="caller")
    d.key("up", side="caller")  # from the first answer to the add line
    d.type("\r", side="caller")
    d.wait_quiet()
    d.type("mine\r", side="caller")
    d.wait_for("Mine", side="caller")
    d.key("esc", side="caller")
    d.wait_quiet()
    assert "Mine" not in log_text(d)
    assert "Mine" not in d.read_file("VADEVOZ.ASR").decode("cp437")


def test_every_screen_reads_the_same_on_the_caller_and_the_console(door):
    """A sysop caller through the door's screens; after each step the console shows what the
    caller's terminal shows, cell for cell (rows 1-24)."""
    open_booth = bytearray(booth("Old Poll", 1))
    open_booth[150] = 1 << 1
    d = sysop_caller(door, **{"VADEVOZ.IDX": bytes(open_booth) + booth("New Poll", 2),
                              "VADEVOZ.ASR": answers("new") + answers("old")})
    wait_for_menu(d, "caller")
    steps = [
        ("main menu help", "?", "Number/Letter Beside"),
        ("main menu again", " ", lang_string(3)),
        ("booth list for voting", "1", lang_string(95)),
        ("number typed", "1", lang_string(38)),
        ("voting screen", "\r", "Add"),
        ("voting help", "?", "Voting Help"),
        ("voting screen again", " ", "Add"),
        ("vote confirmation", "\r", lang_string(86)),
        ("results after the vote", "y", "%"),
        ("comments declined", "\x1b", "To Continue"),
        ("back to the main menu", " ", lang_string(3)),
        ("results list", "4", lang_string(95)),
        ("main menu from the list", "\x1b", lang_string(3)),
        ("sysop menu", "5", lang_string(11)),
        ("lock-out box", "2", lang_string(84)),
        ("sysop menu again", "\x1b", lang_string(12)),
        ("main menu from the sysop menu", "\x1b", lang_string(3)),
        ("about box", "6", "ZAV-Vote"),
    ]
    wrong = []
    for name, keys, wait in steps:
        d.type(keys, side="caller")
        d.wait_for(wait, side="caller")
        try:  # the spinner turns on both sides, not at the same instant
            d.wait_until(lambda: not differences(d, range(1, 25), range(1, 25)), timeout=3)
        except AssertionError as e:
            wrong.append(f"{name}: " + "; ".join(differences(d, range(1, 25), range(1, 25))[:5])
                         + f"\n{e}")
    assert not wrong, "\n".join(wrong)
