"""The console presenter and key decoder through a real terminal emulator, with the screen
test card program (zv-screen-demo)."""

import re
import signal
import termios

import pytest

import harness

BOX_ROWS = [
    "╔══════════ ZAV screen demo ══════════╗ ┌─┬─┐ ░▒▓█ ▀▄▌▐ ■ ∙ ß",
    "║ fg 0-15 down, bg 0-7 across, * blinks ║ ├─┼─┤ ♥♦♣♠ ☺☻ ≡ ± ÷",
    "╚══════════════════════════════════════╝ └─┴─┘ ╒╕╘╛╓╖╙╜ ╞╡╟╢",
]


def expected_card():
    """{(col, row): (char, PC attribute)} of the test card the demo draws."""
    cells = {}
    for r, text in enumerate(BOX_ROWS, start=1):
        for c, ch in enumerate(text, start=1):
            cells[c, r] = (ch, 0x0F)
    for fg in range(16):
        for bg in range(8):
            attr = fg | bg << 4
            for i, ch in enumerate(f"{fg:02d}/{bg}"):
                cells[1 + bg * 10 + i, 4 + fg] = (ch, attr)
            cells[6 + bg * 10, 4 + fg] = ("█", attr)
            cells[7 + bg * 10, 4 + fg] = ("*", attr | 0x80)
    # Drawn through the ANSI interpreter: ESC[0;1;33m, ESC[0;44m, ESC[0m, ESC[5;31m.
    col = 1
    for text, attr in (("Yellow ", 14), ("on blue", 0x17), (" ", 7), ("blink", 0x84)):
        for ch in text:
            cells[col, 21] = (ch, attr)
            col += 1
    return cells


def test_card_matches_cell_by_cell(demo):
    d = demo()
    d.wait_for("Press keys")
    d.wait_quiet()
    wrong = []
    for (col, row), (ch, attr) in expected_card().items():
        cell = d.console.cell(col, row)
        if (cell.ch, cell.attr) != (ch, attr):
            wrong.append(f"{col};{row}: {cell.ch!r} {cell.attr:#04x}, want {ch!r} {attr:#04x}")
    assert not wrong, "\n".join(wrong[:20])
    # Cells not drawn are blank in 7 on 0.
    assert d.console.cell(80, 20) == harness.Cell(" ", 7, 0, False, 7)


@pytest.mark.parametrize("key, want", [
    ("up", "ch=0 scan=72"),
    ("f1", "ch=0 scan=59"),
    ("alt-c", "ch=0 scan=46"),
    ("pgdn", "ch=0 scan=81"),
    ("ctrl-c", "ch=3 scan=0"),      # a key, not a signal
    ("backspace", "ch=8 scan=0"),
    ("esc", "ch=27 scan=0"),        # a lone ESC, once the pause has passed
])
def test_console_keys_arrive_as_pc_keys(demo, key, want):
    d = demo()
    d.wait_for("Press keys")
    d.key(key)
    d.wait_for(f"Key 1: {want}")
    assert d.running


def test_typed_utf8_becomes_cp437(demo):
    d = demo()
    d.wait_for("Press keys")
    d.type("é")
    d.wait_for("Key 1: ch=130 scan=0")


@pytest.mark.parametrize("how, code", [
    ("q", 0),
    ("e", 3),
    (signal.SIGTERM, 0),
    (signal.SIGHUP, 0),
    ("A", -signal.SIGABRT),   # a crash
])
def test_every_end_leaves_terminal_as_found(demo, how, code):
    d = demo()
    d.wait_for("Press keys")
    d.wait_until(lambda: not d.terminal_modes()[3] & termios.ICANON, what="raw mode")
    d.key("up")  # leave a colour other than the default in force
    d.wait_for("Key 1")
    if isinstance(how, str):
        d.type(how)
    else:
        d.signal(how)
    assert d.wait_exit() == code
    assert d.terminal_modes() == d.console.found_modes
    assert d.console.cursor_visible
    assert re.findall(rb"\x1b\[[0-9;]*m", d.console_bytes)[-1] == b"\x1b[0m"


def test_console_named_by_environment_when_caller_has_stdio(demo):
    d = demo(args=["--caller-on-stdio"], caller=True)
    d.wait_for("Press keys")
    assert d.console.cell(6, 4).ch == "█"
    assert d.caller_bytes == b""
    d.key("alt-t")
    d.wait_for("Key 1: ch=0 scan=20")
    d.type("q")
    assert d.wait_exit() == 0
