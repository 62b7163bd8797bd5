"""A caller's input that comes faster or in larger amounts than the door reads it: a flood of
telnet negotiations before a key, keys typed in one burst, keys typed while a display file goes
out. Each key is answered within the usual scenario timeout; nothing waits for a deadline."""

import os
import select
import time

import harness
from session_helpers import (CFG_ALIASES, DOOR_SYS, config, lang_string, wait_bar,
                             wait_for_menu)
from test_modern import DO, IAC, TTYPE, WILL, TelnetSide, door32, hang_up, start_on_socket

DOWN = b"\x1b[B"


def send_all(d, data):
    """Writes data to the caller's non-blocking socket as fast as the door takes it."""
    fd = d.caller.master
    deadline = time.monotonic() + harness.DEFAULT_TIMEOUT * 3
    while data:
        assert time.monotonic() < deadline, f"the door stopped reading with {len(data)} to go"
        select.select([], [fd], [], 0.5)
        try:
            data = data[os.write(fd, data):]
        except BlockingIOError:
            pass


def test_a_key_after_a_hundred_thousand_telnet_negotiations_is_answered(door, monkeypatch):
    side = TelnetSide("cp437")
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h), args=["/T"], side=side)
    wait_for_menu(d, "caller")
    # Offers the door refuses (each answered with a refusal) and offers it took already.
    flood = bytes([IAC, WILL, TTYPE, IAC, DO, 3]) * 50_000
    send_all(d, flood + DOWN)
    wait_bar(d, 15, side="caller")
    d.wait_until(lambda: len(side.commands) >= 50_000, what="the refusals")
    hang_up(d)
    assert d.wait_exit() == 0


def test_a_burst_of_keys_is_answered_to_the_last(door, monkeypatch):
    d = start_on_socket(door, monkeypatch, lambda h: door32(2, h))
    wait_for_menu(d, "caller")
    # Down and up again many times, then three more down: the bar reaches row 17 only when
    # the last keys are answered, the ones a wait that slept on keys in memory leaves behind.
    send_all(d, (DOWN + b"\x1b[A") * 5_000 + DOWN * 3)
    wait_bar(d, 17, side="caller")
    hang_up(d)
    assert d.wait_exit() == 0


def test_keys_typed_during_a_display_file_count_and_ctrl_k_stops_it_at_once(door):
    # A long help file, paged (its name has an extension). The caller answers the first
    # "More?" and types on: each key is taken at the next byte, and the Ctrl-K behind them
    # ends the file there, though thousands of lines are still to come.
    art = "".join(f"Line {i:05d}\r\n" for i in range(20_000))
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "MAINHELP.ANS": art,
                                 "VADEVOZ.CFG": config(**{str(CFG_ALIASES): 0})})
    wait_for_menu(d, "caller")
    d.type("?", side="caller")
    d.wait_for("More?", side="caller")
    assert b"Line 00022" in d.caller_bytes and b"Line 00023" not in d.caller_bytes
    d.type(b"Yabc\x0b", side="caller")
    d.wait_for(lang_string(18), side="caller")
    assert b"Line 00024" not in d.caller_bytes, "the file went on after Ctrl-K"
    assert d.running
