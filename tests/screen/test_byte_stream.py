"""One scripted caller session through the real door (voting, results, comments, creation,
deletion as the sysop, setup, quitting) whose byte stream, as the caller's terminal receives it,
is compared byte for byte with a golden file. It guards rewrites meant to change nothing the
caller sees.

The shimmer and the answer bar's starting place are random: ZAVVOTE_RANDOM_SEED fixes the
door's random source. The pause spinner turns with the clock, so the configuration turns it
off (the pause waits alike, drawing nothing). Today's date, should it reach the caller (the
new booth's creation date), is replaced by a marker before the comparison.

ZV_UPDATE_GOLDEN=1 rewrites the golden file from this run (read it before committing it)."""

import datetime
import os
from pathlib import Path

import results_fixture
from session_helpers import (CFG_ALIASES, CFG_SYSOP_LEVEL, DOOR_SYS, lang_string, shipped,
                             wait_for_menu)
from test_create import TITLE_LABEL, answer

GOLDEN = Path(__file__).resolve().parent / "golden" / "session.bytes"
SEED = "20261213"
CFG_PAUSE_SPINNER = 103


def start(door):
    cfg = bytearray(results_fixture.configuration(shipped("VADEVOZ.CFG")))
    cfg[112] = 1  # UseFossil: the caller sits on the standard-input link
    cfg[113] = 0  # KeepOpen
    cfg[CFG_SYSOP_LEVEL:CFG_SYSOP_LEVEL + 2] = b"\x32\x00"  # DOOR.SYS gives level 50
    cfg[CFG_ALIASES] = 1
    cfg[CFG_PAUSE_SPINNER:CFG_PAUSE_SPINNER + 7] = bytes(7)  # an empty string: no frames
    files = {**results_fixture.files(), "VADEVOZ.CFG": bytes(cfg), "DOOR.SYS": DOOR_SYS}
    return door(caller=True, files=files, env={"ZAVVOTE_RANDOM_SEED": SEED})


MENU = None  # a step that ends at the main menu
KEY_NAMES = ("enter", "esc")  # sent as the harness's keys, not typed


def play(d, steps):
    """Each step: keys (typed text, or one of KEY_NAMES), then the text to wait for on the
    caller's screen (MENU: the main menu)."""
    for keys, then in steps:
        if keys in KEY_NAMES:
            d.key(keys, side="caller")
        else:
            d.type(keys, side="caller")
        if then is MENU:
            wait_for_menu(d, "caller")
        else:
            d.wait_for(then, side="caller")


VOTE_AND_COMMENT = [
    ("1", lang_string(40)),
    ("enter", "Is this thing on?"),  # the bar is on the one booth not voted in
    ("enter", lang_string(86)),
    ("enter", "Comments?"),
    ("y", lang_string(54)),
    ("y", lang_string(45)),
    ("first!\r\r", lang_string(47)),
    ("y", MENU),
]
READ_RESULTS = [
    ("4", lang_string(41)),
    ("2\r", "Crisps"),
    ("esc", lang_string(41)),
    ("esc", MENU),
]
# After the answers: open answers no, save, creator shown, one vote per caller.
CREATE_BOOTH_ENDING = [
    ("n\r", lang_string(31)),
    ("y", lang_string(32)),
    ("enter", lang_string(100)),
    ("enter", MENU),
]
DELETE_BOOTH = [
    ("5", lang_string(11)),
    ("1", lang_string(39)),
    ("1\r", "Really Delete"),
    ("y", lang_string(73)),
    (" ", lang_string(12)),
    ("esc", MENU),
]
PERSONAL_SETUP = [
    ("6", lang_string(15)),
    ("1", lang_string(18)),  # about
    (" ", lang_string(15)),
    ("2", lang_string(65)),
    ("\x08" * 4 + "Q\r", lang_string(13)),  # the field holds the alias so far
    ("esc", MENU),
]


def create_booth(d):
    d.type("3", side="caller")
    d.wait_for(TITLE_LABEL, side="caller")
    for text, nxt in [("pets", "Question :"), ("best pet?", "Answer #01"), ("cat", "Answer #02"),
                      ("dog", "Answer #03"), ("", lang_string(30))]:
        answer(d, text, nxt)
    play(d, CREATE_BOOTH_ENDING)


def quit_door(d):
    d.type("7", side="caller")
    d.wait_for(lang_string(76), side="caller")
    d.type("y", side="caller")
    assert d.wait_exit() == 0


def session_bytes(door):
    d = start(door)
    d.wait_for("What would you like others", side="caller")  # a caller without an alias yet
    play(d, [("\r", "As Your Alias?"), ("y", MENU)])  # keeps the real name
    play(d, VOTE_AND_COMMENT)
    play(d, READ_RESULTS)
    create_booth(d)
    play(d, DELETE_BOOTH)
    play(d, PERSONAL_SETUP)
    quit_door(d)
    return d.caller_bytes


def masked(stream):
    """The stream with today's date replaced by a marker."""
    day = datetime.date.today()
    return stream.replace(day.strftime("%d-%b-%y").encode(), b"<today>")


def test_a_scripted_session_sends_the_caller_the_same_bytes(door):
    stream = masked(session_bytes(door))
    if os.environ.get("ZV_UPDATE_GOLDEN"):
        GOLDEN.write_bytes(stream)
    assert stream == GOLDEN.read_bytes()
