"""Language files in the whole program: a missing, foreign or damaged default language ends the
session with its message, a pause and the normal end; a caller's own language replaces what the
caller reads while the log stays in the default language; the shipped door speaks English
without asking."""

import time

import pytest

import harness
from session_helpers import log_text, user_record, wait_for_menu


def shipped_language():
    binary = harness.door_binary()
    if binary is None or not (binary.parent / "ENGLISH.VDL").exists():
        pytest.skip("the door directory is not built")
    return bytearray((binary.parent / "ENGLISH.VDL").read_bytes())


def ends_normally_after_a_pause(door, least_seconds):
    shown = time.monotonic()
    assert door.running, "the message stays up for a moment"
    assert door.wait_exit() == 0
    assert time.monotonic() - shown >= least_seconds
    assert "INUSE.FLG" not in door.files()
    assert "Sysop exited ZAV-Vote." in log_text(door)


def test_missing_language_file(door):
    d = door(start=False, args=["/L"])
    (d.dir / "ENGLISH.VDL").unlink()
    d.start()
    d.wait_for("Please run zavvote-lang to create the default language file.")
    screen = "".join(d.console.text())
    assert "Unable To Find " in screen and "ENGLISH.VDL!" in screen
    ends_normally_after_a_pause(d, 1.5)


@pytest.mark.parametrize("version", [0, 1, 3])
def test_language_file_of_another_version(door, version):
    data = shipped_language()
    data[0] = version
    d = door(args=["/L"], files={"ENGLISH.VDL": bytes(data)})
    d.wait_for("Invalid Language File!")
    ends_normally_after_a_pause(d, 0.7)


def test_damaged_language_file_is_refused(door):
    data = shipped_language()
    # String 10 claims to run to string 11 at offset 4000: past the text and over 255 bytes.
    data[54 + 2 * 10:54 + 2 * 10 + 2] = (4000).to_bytes(2, "little")
    d = door(args=["/L"], files={"ENGLISH.VDL": bytes(data)})
    d.wait_for("Invalid Language File ENGLISH.VDL:")
    ends_normally_after_a_pause(d, 0.7)


def test_callers_own_language_leaves_the_log_in_the_default(door):
    build = harness.build_dir()
    german = build / "lang" / "DEUTSCH.VDL" if build else None
    if german is None or not german.exists():
        pytest.skip("DEUTSCH.VDL is not built")
    # The caller has chosen an alias (the name) before: no alias box on the way in.
    d = door(args=["/L"], files={"DEUTSCH.VDL": german.read_bytes(),
                                 "VADEVOZ.USR": user_record("Sysop", "Sysop",
                                                            language="DEUTSCH")})
    wait_for_menu(d)
    assert "Abstimmen" in d.console.row(14)
    assert "Zurück zur Mailbox" in d.console.row(20)
    assert "Eine neue Kabine wartet auf Deine Stimme!" in d.console.row(12)
    # German hot key Z (back to the mailbox) works; the English Q does nothing.
    d.type("q")
    d.wait_quiet()
    assert d.running
    d.type("z")
    d.wait_quiet()
    if d.running:
        d.key("enter")
    assert d.wait_exit() == 0
    log = log_text(d)
    assert "Sysop has sysop access." in log, "the log lines come from the default language"


def test_shipped_door_speaks_english_without_asking(door):
    d = door(args=["/L"])
    assert [n for n in d.files() if n.upper().endswith(".VDL")] == ["ENGLISH.VDL"]
    # A new caller on the shipped door is asked for an alias (a blank one is the real name),
    # but not for a language.
    d.wait_for("Welcome new user!")
    d.key("enter")
    d.wait_for("As Your Alias?")
    d.key("enter")
    wait_for_menu(d)
    screen = "\n".join(d.console.text())
    assert "Please Choose Your Language" not in screen
    assert "Vote On A Booth" in d.console.row(14)
