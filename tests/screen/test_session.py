"""From start to end of a session: the node lock INUSE.FLG, the ANSI test of the caller's
terminal, the automatic run modes and the return to the BBS."""

import datetime
import struct

from session_helpers import (CFG_CONFIRM_RETURN, DOOR_SYS, config, day_number, in_use_flag,
                             lang_string, log_text, today, wait_bar, wait_for_menu)


def test_stale_lock_file_with_a_later_end_lets_the_session_start(door):
    # a session that crashed left its file with an end at the last minute of today; no
    # process holds its lock any more (a running node keeping others out: test_nodes.py)
    stored = in_use_flag(day_number(today()), 1440)
    d = door(args=["/L"], files={"VADEVOZ.CFG": config(), "INUSE.FLG": stored})
    wait_for_menu(d)
    assert "Someone Is Currently Using" not in "".join(d.console.text())
    assert d.read_file("INUSE.FLG") != stored
    assert "Sysop entered ZAV-Vote.  [Local]" in log_text(d)


def test_lock_from_yesterday_lets_the_session_start(door):
    stored = in_use_flag(day_number(today() - datetime.timedelta(days=1)), 1440)
    d = door(args=["/L"], files={"VADEVOZ.CFG": config(), "INUSE.FLG": stored})
    wait_for_menu(d)
    day, minute = struct.unpack("<iH", d.read_file("INUSE.FLG"))
    assert day_number(today()) <= day <= day_number(today()) + 1
    assert 1 <= minute <= 1440
    assert "Sysop entered ZAV-Vote.  [Local]" in log_text(d)


def test_short_lock_file_counts_as_free(door):
    d = door(args=["/L"], files={"VADEVOZ.CFG": config(), "INUSE.FLG": b"\x01\x02\x03"})
    wait_for_menu(d)
    assert len(d.read_file("INUSE.FLG")) == 6


def test_terminal_without_ansi_gets_the_no_ansi_screen(door):
    d = door(caller=True, answer_cpr=False, files={"DOOR.SYS": DOOR_SYS.replace("GR", "NG"),
                                                   "VADEVOZ.CFG": config()})
    d.wait_for("YEGADS!!!", side="caller")
    d.wait_for("[PauSeD]", side="caller")
    d.type("x", side="caller")
    assert d.wait_exit(timeout=15) == 0
    log = log_text(d)
    assert "Mary Jones entered ZAV-Vote.  [2400 baud]" in log
    assert lang_string(120).replace("%U", "Mary Jones").strip() in log
    # the request went out with the notice before it
    assert b"\x1b[6n" in d.caller_bytes


def test_terminal_answering_the_request_is_ansi(door):
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS.replace("GR", "NG"),
                                 "VADEVOZ.CFG": config()})
    wait_for_menu(d, "caller")
    assert b"\x1b[6n" in d.caller_bytes
    assert "YEGADS" not in "".join(d.caller.text())


def test_local_session_never_asks_the_terminal(door):
    d = door(args=["/L"], files={"VADEVOZ.CFG": config()})
    wait_for_menu(d)
    assert b"\x1b[6n" not in d.console_bytes


def test_run_mode_4_shows_the_notice_only(door):
    d = door(args=["/L", "/A4"])
    d.wait_for(lang_string(19).strip())
    assert d.console.find(lang_string(19).strip())[1] == 3
    d.type("x")
    assert d.wait_exit() == 0
    assert "[Local]  [AutoVote]" in log_text(d)


def test_run_mode_2_answered_no_ends_before_voting(door):
    d = door(args=["/L", "/A2"])
    d.wait_for(lang_string(87).strip())
    assert d.console.find(lang_string(87).strip())[1] == 4
    d.type("n")
    d.type("n")
    assert d.wait_exit() == 0
    assert "exited ZAV-Vote." in log_text(d)


def test_return_to_bbs_with_confirmation(door):
    d = door(args=["/L"], files={"VADEVOZ.CFG": config(**{str(CFG_CONFIRM_RETURN): 1})})
    wait_for_menu(d)
    d.type("7")
    d.wait_for(lang_string(76).strip())
    d.key("esc")
    d.wait_gone(lang_string(76).strip())
    wait_bar(d, 20)
    assert d.running
    d.type("7")
    d.wait_for(lang_string(76).strip())
    d.key("enter")
    d.wait_for("Returning To My BBS...")
    assert d.wait_exit() == 0


def test_return_to_bbs_without_confirmation(door):
    d = door(args=["/L"], files={"VADEVOZ.CFG": config(**{str(CFG_CONFIRM_RETURN): 0})})
    wait_for_menu(d)
    d.type("7")
    d.wait_until(lambda: (d.console.find("Returning To My BBS...") or (0, 0))[1] == 20,
                 what="the farewell on row 20")
    assert d.wait_exit() == 0
    assert lang_string(76).strip() not in "".join(d.console.text())
