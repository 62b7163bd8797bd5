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


def vote_and_comment(d):
    d.type("1", side="caller")
    d.wait_for(lang_string(40), side="caller")
    d.key("enter", side="caller")  # the bar is on the one booth not voted in
    d.wait_for("Is this thing on?", side="caller")
    d.key("enter", side="caller")
    d.wait_for(lang_string(86), side="caller")
    d.key("enter", side="caller")
    d.wait_for("Comments?", side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(54), side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(45), side="caller")
    d.type("first!\r\r", side="caller")
    d.wait_for(lang_string(47), side="caller")
    d.type("y", side="caller")
    wait_for_menu(d, "caller")


def read_results(d):
    d.type("4", side="caller")
    d.wait_for(lang_string(41), side="caller")
    d.type("2\r", side="caller")
    d.wait_for("Crisps", side="caller")
    d.key("esc", side="caller")
    d.wait_for(lang_string(41), side="caller")
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")


def create_booth(d):
    d.type("3", side="caller")
    d.wait_for(TITLE_LABEL, side="caller")
    answer(d, "pets", "Question :")
    answer(d, "best pet?", "Answer #01")
    answer(d, "cat", "Answer #02")
    answer(d, "dog", "Answer #03")
    answer(d, "", lang_string(30))
    d.type("n\r", side="caller")
    d.wait_for(lang_string(31), side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(32), side="caller")
    d.key("enter", side="caller")
    d.wait_for(lang_string(100), side="caller")
    d.key("enter", side="caller")
    wait_for_menu(d, "caller")


def delete_booth(d):
    d.type("5", side="caller")
    d.wait_for(lang_string(11), side="caller")
    d.type("1", side="caller")
    d.wait_for(lang_string(39), side="caller")
    d.type("1\r", side="caller")
    d.wait_for("Really Delete", side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(73), side="caller")
    d.type(" ", side="caller")
    d.wait_for(lang_string(12), side="caller")
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")


def personal_setup(d):
    d.type("6", side="caller")
    d.wait_for(lang_string(15), side="caller")
    d.type("1", side="caller")  # about
    d.wait_for(lang_string(18), side="caller")
    d.type(" ", side="caller")
    d.wait_for(lang_string(15), side="caller")
    d.type("2", side="caller")
    d.wait_for(lang_string(65), side="caller")
    d.type("\x08" * 4 + "Q\r", side="caller")  # the field holds the alias so far
    d.wait_for(lang_string(13), side="caller")
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")


def quit_door(d):
    d.type("7", side="caller")
    d.wait_for(lang_string(76), side="caller")
    d.type("y", side="caller")
    assert d.wait_exit() == 0


def session_bytes(door):
    d = start(door)
    d.wait_for("What would you like others", side="caller")  # a caller without an alias yet
    d.type("\r", side="caller")  # keeps the real name
    d.wait_for("As Your Alias?", side="caller")
    d.type("y", side="caller")
    wait_for_menu(d, "caller")
    vote_and_comment(d)
    read_results(d)
    create_booth(d)
    delete_booth(d)
    personal_setup(d)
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
