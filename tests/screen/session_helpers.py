"""Shared ground for the session and main menu scenarios: the shipped configuration with a
few fields changed, language strings read from the shipped language file, and waits for the
main menu and its highlight bar."""

import contextlib
import datetime
import struct

import pytest

import harness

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


def short_string(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data.ljust(capacity, b"\0")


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
    door.wait_until(lambda: "▀■▄■▀■▄■" in door.side(side).row(23) and bar_row(door, side),
                    what="the main menu")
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
