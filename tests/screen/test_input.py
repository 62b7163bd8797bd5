"""Keys from both sides of a session: the caller's keys over the link, the sysop's function keys
on the console (key help, more time, throwing the caller out, chat), and the idle timeout."""

import re
import struct

import pytest

import harness
from session_helpers import DOOR_SYS, MENU_BORDER, log_text, wait_for_menu


def config(idle_seconds=0):
    """The shipped VADEVOZ.CFG on the standard-input link, with the idle limit given."""
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    cfg = bytearray((binary.parent / "VADEVOZ.CFG").read_bytes())
    cfg[112] = 1  # the caller on standard input/output
    cfg[113] = 0
    cfg[89:91] = struct.pack("<H", idle_seconds)
    cfg[102] = 0  # no alias choice: the new caller reaches the main menu at once
    return bytes(cfg)


def caller_session(door, idle_seconds=0):
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(idle_seconds)})
    for side in ("caller", "console"):
        wait_for_menu(d, side)
    return d


def minutes_shown(d):
    m = re.search(r"(\d+):(\d\d)\s*$", d.console.row(25))
    assert m, d.console.row(25)
    return int(m.group(1))


def highlighted_item(side):
    """The main menu item whose bar is highlighted (rows 14-20 hold items 1-7)."""
    rows = [r for r in range(14, 21) if side.cell(16, r).bg != 0]
    assert len(rows) == 1, side.dump()
    return rows[0] - 13


def test_caller_cursor_keys_move_the_menu_bar(door):
    d = caller_session(door)
    assert highlighted_item(d.caller) == 1
    d.key("down", side="caller")
    d.wait_until(lambda: highlighted_item(d.caller) == 2, what="bar on item 2")
    # A cursor key as a terminal in application mode or a DOS terminal sends it, and Ctrl-X
    d.type("\x18", side="caller")
    d.wait_until(lambda: highlighted_item(d.caller) == 3, what="bar on item 3")
    d.key("up", side="caller")
    d.wait_until(lambda: highlighted_item(d.caller) == 2, what="bar back on item 2")
    # the console shows the same
    d.wait_until(lambda: highlighted_item(d.console) == 2, what="bar on the console")


def test_sysop_keys_on_the_console(door):
    d = caller_session(door)
    before = minutes_shown(d)
    d.key("f1")
    d.wait_for("F1 Toggle")
    assert "Mary Jones" not in d.console.row(25)
    d.key("f1")
    d.wait_until(lambda: "Mary Jones" in d.console.row(25), what="the status line back")
    d.key("pgup")
    d.wait_until(lambda: minutes_shown(d) >= before + 5, what="five more minutes")
    d.key("pgdn")
    d.key("pgdn")
    d.wait_until(lambda: minutes_shown(d) <= before - 4, what="ten minutes less")
    # the caller saw none of it
    assert "F1 Toggle" not in "\n".join(d.caller.text())


def test_sysop_throws_the_caller_out(door):
    d = caller_session(door)
    d.key("alt-t")
    assert d.wait_exit() == 0
    assert d.caller.contains("The Sysop Has Sent You Back To The BBS!")
    log = log_text(d)
    assert "The sysop threw Mary Jones out of the door." in log
    assert log.count("Mary Jones exited ZAV-Vote.") == 1


def test_idle_caller_is_sent_back(door):
    d = caller_session(door, idle_seconds=2)
    assert d.wait_exit(timeout=15) == 0
    pos = d.caller.find("You Have Been Idle Too Long")
    assert pos and pos[1] == 24, d.caller.dump()
    log = log_text(d)
    assert "Mary Jones was idle too long and was sent back to the BBS." in log
    assert log.count("Mary Jones exited ZAV-Vote.") == 1


def test_keys_keep_an_idle_timeout_away(door):
    d = caller_session(door, idle_seconds=3)
    # keep pressing keys for longer than the limit; each one is seen
    for item in (2, 3, 4, 5, 6, 7, 1, 2):
        d.key("down", side="caller")
        d.wait_until(lambda i=item: highlighted_item(d.caller) == i, what=f"item {item}")
        d.wait_quiet(quiet=0.5)
    assert d.running


def test_chat_typed_from_both_sides(door):
    d = caller_session(door)
    d.key("alt-c")
    d.wait_for("Chat Mode -- ESC Ends The Chat", side="caller")
    d.wait_for("[ Mary Jones ]", side="caller")
    d.type("Hello Mary")
    d.wait_for("Hello Mary", side="caller")
    # Enter as CR LF, CR NUL and CR alone: one new line each time
    d.type(b"Hi\r\nthere\r\x00you\rall", side="caller")
    d.wait_for("all", side="console")
    for side in (d.console, d.caller):
        assert side.row(3).rstrip() == " Hello Mary", side.dump()
        assert [side.row(r).rstrip() for r in range(14, 19)] == [
            " Hi", " there", " you", " all", ""], side.dump()
        assert side.cell(2, 3).fg == 14 and side.cell(2, 14).fg == 10
    # the caller's ESC ends the chat and the menu is drawn again
    d.key("esc", side="caller")
    d.wait_gone("Hello Mary", side="caller")
    d.wait_until(lambda: MENU_BORDER in d.caller.row(23) and d.caller.contains("Vote"),
                 what="the menu again")
    d.wait_quiet()
    assert highlighted_item(d.caller) == 1
