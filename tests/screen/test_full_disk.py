"""A full disk under the real door (a small tmpfs): a comment, a vote, a new booth and a deletion
each end in the disk-write run-time error with the record files as they were, and once there is
room again the next session finds a whole database and takes the comment."""

import contextlib
import errno
import os
import re
import subprocess

import pytest

import harness
from session_helpers import (CFG_SYSOP_NAME, config, comment_record, lang_string, short_string,
                             wait_for_menu)
from test_sysop import answers, booth

RECORD_FILES = ("VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT")
PAGE = 4096


@pytest.fixture
def small_disk(tmp_path):
    mount = tmp_path / "disk"
    mount.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", str(mount)],
                          capture_output=True)
    if done.returncode != 0:
        pytest.skip("mounting a small tmpfs is not allowed here: "
                    + done.stderr.decode(errors="replace").strip())
    try:
        yield mount
    finally:
        subprocess.run(["umount", "-l", str(mount)], check=False)


def fill(disk):
    """Takes every free byte of the disk; returns the filler's path."""
    filler = disk / "filler"
    with open(filler, "ab", buffering=0) as f:
        for size in (PAGE * 16, PAGE, 1):
            with contextlib.suppress(OSError):
                while True:
                    f.write(b"\0" * size)
    with pytest.raises(OSError) as full:
        with open(disk / "probe", "wb", buffering=0) as f:
            f.write(b"\0" * PAGE)
    assert full.value.errno == errno.ENOSPC
    (disk / "probe").unlink(missing_ok=True)
    return filler


def drawn(d):
    """What the door drew on the console, colour and cursor sequences as blanks."""
    return re.sub(r"(\x1b\[[0-9;?]*[A-Za-z])+", " ", d.console_bytes.decode("utf-8", "replace"))


def record_files(d):
    return {name: d.read_file(name) for name in RECORD_FILES}


def padded_comments():
    """A comment file whose last page has 30 bytes left: a new entry's first 30 bytes still go
    in on a full disk, the rest does not. One comment, and an entry marked deleted as padding."""
    kept = comment_record(2, "Bob Ray", "Hello")
    header = 71
    pad = comment_record(2, "Old Caller", "x" * (PAGE - 30 - len(kept) - header), flags=1)
    assert (len(kept) + len(pad)) % PAGE == PAGE - 30
    return kept + pad


def start_door(directory, files=None):
    d = harness.Door(directory, args=["/L"], files=files)
    d.start()
    wait_for_menu(d)
    return d


def to_comment(d):
    d.type("4")
    d.wait_for(lang_string(95))  # the list's help line, drawn last
    d.type("1\r")
    d.wait_until(lambda: "[Yes]" in d.console.row(21), what="the results")
    d.type("y")
    d.wait_for(lang_string(54))
    d.type("y")
    d.wait_for(lang_string(45))
    d.type("full disk\r\r")
    d.wait_for(lang_string(47))
    return "y"


def to_vote(d):
    d.type("1")
    d.wait_for(lang_string(95))
    d.type("1\r")
    d.wait_for("Lunch?")
    return "\r"


def to_creation(d):
    d.type("3")
    for text, wait in (("Poll", "Question :"), ("which?", "Answer #01"), ("one", "Answer #02"),
                       ("two", "Answer #03"), ("", lang_string(30))):
        d.type(text + "\r")
        d.wait_for(wait)
    d.type("n\r")
    d.wait_for(lang_string(31))
    return "y" + "\r" * 3  # the confirmation, then the remaining questions' defaults


def to_deletion(d):
    """From the main menu to the sysop's deletion question for booth 1 ("Lunch")."""
    d.type("5")
    d.wait_for(lang_string(11))
    d.type("1")
    d.wait_for(lang_string(95))
    d.type("1\r")
    d.wait_for("Delete The Booth Lunch?")
    return "y"


@pytest.mark.parametrize("reach", [to_comment, to_vote, to_creation, to_deletion],
                         ids=["comment", "vote", "creation", "deletion"])
def test_a_change_on_a_full_disk_ends_in_the_disk_error_and_changes_nothing(small_disk, reach):
    files = {
        "VADEVOZ.CFG": config(**{str(CFG_SYSOP_NAME): short_string("Sam Sysop", 26), "88": 0}),
        "VADEVOZ.IDX": booth("Lunch", 1) + booth("Colours", 2),
        "VADEVOZ.ASR": answers("Pizza") + answers("Red"),
        "VADEVOZ.CMT": padded_comments(),
    }
    directory = small_disk / "door"
    d = start_door(directory, files)
    try:
        last_keys = reach(d)
        before = record_files(d)
        filler = fill(small_disk)
        d.type(last_keys)
        assert d.wait_exit() == 0
        assert "Runtime Error (101)" in drawn(d), d.console.dump()
        assert record_files(d) == before
    finally:
        d.close()

    # Room again: the next session starts on a whole database and takes a comment.
    filler.unlink()
    d = start_door(directory)
    try:
        assert record_files(d) == before
        assert not any(name.endswith((".NEW", ".JNL")) for name in d.files())
        d.type(to_comment(d))
        d.wait_until(lambda: d.read_file("VADEVOZ.CMT").endswith(b"Full disk"),
                     what="the comment stored")
        assert d.read_file("VADEVOZ.CMT").startswith(before["VADEVOZ.CMT"])
    finally:
        d.close()
