"""Shared ground for the scenarios: the caller's DOOR.SYS, the shipped configuration with a few
fields changed, language strings read from the shipped language file, the vote database's
records built byte for byte, and waits for the main menu and its highlight bar."""

import contextlib
import datetime
import os
import struct
import termios

import pytest

import harness

# Mary Jones on COM1 at 2400, security level 50, 60 minutes, ANSI.
DOOR_SYS = "\r\n".join(["COM1:", "2400", "", "", "", "", "", "", "", "MARY JONES", "", "", "",
                        "", "50", "", "", "", "60", "GR"]) + "\r\n"

# Byte offsets of VADEVOZ.CFG fields.
CFG_SYSOP_NAME = 1
CFG_BBS_NAME = 28
CFG_CREATE_LEVEL = 56
CFG_SYSOP_LEVEL = 60
CFG_CONFIRM_RETURN = 91
CFG_ALIASES = 102
CFG_OWN_DELETION = 111
CFG_USE_FOSSIL = 112
CFG_KEEP_OPEN = 113


def shipped(name):
    binary = harness.door_binary()
    if binary is None:
        pytest.skip("the door binary is not built")
    return (binary.parent / name).read_bytes()


def config(**fields):
    """The shipped VADEVOZ.CFG with fields changed: offset -> bytes / int (one byte)."""
    cfg = bytearray(shipped("VADEVOZ.CFG"))
    cfg[CFG_USE_FOSSIL] = 1  # a caller sits on the standard-input link
    cfg[CFG_KEEP_OPEN] = 0
    cfg[CFG_ALIASES] = 0  # a new caller reaches the main menu at once unless a test asks
    for off, value in fields.items():
        off = int(off)
        data = bytes([value]) if isinstance(value, int) else value
        cfg[off:off + len(data)] = data
    return bytes(cfg)


MENU_BORDER = "▀■▄■▀■▄■"  # the main menu's bottom border, row 23

# Record sizes of the vote database files and the bits of a booth's options.
BOOTH_SIZE, ANSWER_SIZE, USER_SIZE, COMMENT_HEADER_SIZE = 158, 577, 171, 71
ANONYMOUS_CREATOR, ANSWERS_OPEN, MUST_VOTE = 1, 2, 4
CREATED = 2461000  # the day number the test records carry unless told


def short_string(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data.ljust(capacity, b"\0")


def read_short_string(data, at):
    """The text of the length-prefixed string field at offset `at` of a record."""
    return data[at + 1:at + 1 + data[at]].decode("cp437")


def booth_record(title, question1, question2="", creator="", options=0, created=CREATED,
                 slot=0, votes=0):
    """One .IDX record; `slot` is the 1-based answer record, `votes` the votes per caller."""
    record = (short_string(title, 20) + short_string(question1, 48) + short_string(question2, 48)
              + short_string(creator, 30) + bytes([options]) + struct.pack("<i", created)
              + bytes([slot, votes, 0]))
    assert len(record) == BOOTH_SIZE
    return record


def answer_record(texts, tallies=()):
    """One .ASR record: the answers in order, with their tallies (0 for those not given)."""
    tallies = list(tallies) + [0] * (18 - len(tallies))
    record = bytes([len(texts)]) + bytes(tallies)
    for k in range(18):
        record += short_string(texts[k] if k < len(texts) else "", 30)
    assert len(record) == ANSWER_SIZE
    return record


def user_record(name, alias="", voted=None, language=""):
    """One .USR record; `voted` maps booth positions (1-based) to their Voted entries."""
    v = bytearray(100)
    for n, x in (voted or {}).items():
        v[n - 1] = x
    record = short_string(name, 30) + short_string(alias, 30) + bytes(v) + short_string(language, 8)
    assert len(record) == USER_SIZE
    return record


def comment_record(booth, author, text, alias=None, written=CREATED, lines=1, flags=0):
    """One .CMT entry: the header (the alias is the author's name unless given) and the text."""
    data = text.encode("cp437")
    return (bytes([booth]) + short_string(author, 30)
            + short_string(author if alias is None else alias, 30)
            + struct.pack("<iBHB", written, lines, len(data), flags) + data)


def lang_string(n):
    """String n of the shipped ENGLISH.VDL, place-holders left as they are."""
    vdl = shipped("ENGLISH.VDL")
    offsets = struct.unpack_from("<125H", vdl, 54)
    text = vdl[304:]
    end = offsets[n] if n < 125 else len(text)
    return text[offsets[n - 1]:end].decode("cp437")


def hot_keys():
    return shipped("ENGLISH.VDL")[38:54].decode("cp437")


def day_number(d):
    """Julian Day Number of a date (1 January 2000 is 2451545)."""
    return d.toordinal() + 1721425


def in_use_flag(day, minute):
    return struct.pack("<iH", day, minute)


def today():
    return datetime.date.today()


def wait_for_menu(door, side="console"):
    """The main menu is up on that side: its bottom border drawn, the bar on one item, and the
    door waiting for a key."""
    door.wait_until(lambda: MENU_BORDER in door.side(side).row(23) and bar_row(door, side),
                    what=f"the main menu on the {side}")
    door.wait_quiet()


def bar_row(door, side="console"):
    """The menu row (14-20) that carries the highlight bar, or None."""
    rows = [r for r in range(14, 21) if door.side(side).cell(15, r).bg != 0]
    return rows[0] if len(rows) == 1 else None


def wait_bar(door, row, side="console"):
    door.wait_until(lambda: bar_row(door, side) == row, what=f"the bar on row {row}")


def log_text(door):
    return door.read_file("VADEVOZ.LOG").decode("cp437")


@contextlib.contextmanager
def another_node(first, **kw):
    """A second door process on the first one's door directory (reached through a link of
    its own, so that each keeps its own stderr file)."""
    alias = first.dir.parent / (first.dir.name + "-node2")
    if not alias.exists():
        alias.symlink_to(first.dir, target_is_directory=True)
    node = harness.Door(alias, shipped=False, **kw)
    try:
        yield node.start()
    finally:
        node.close()


def start_on_serial_device(door, cfg):
    """The door with the caller on a serial device (the door's own driver, `cfg` with UseFossil
    off): a pty named by ZAVVOTE_COM1, whose far end is the caller's side; at the main menu."""
    d = door(start=False, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": cfg})
    d.caller = harness.Side("caller", "cp437")
    d.caller.master, d.caller.slave = harness._open_pty()
    d.caller.found_modes = termios.tcgetattr(d.caller.slave)
    d.env["ZAVVOTE_COM1"] = os.ttyname(d.caller.slave)
    d.start()
    wait_for_menu(d, "caller")
    return d
