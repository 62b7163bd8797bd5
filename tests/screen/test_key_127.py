"""What byte 127 from the caller means is the sysop's choice (Byte127Backspace, byte 121 of
VADEVOZ.CFG): Delete by default, as CP437 BBS terminals send it, or Backspace, as PuTTY and
xterm send it. Both ways over a pty, in the field editor and in the booth-number entry."""

import pytest

from session_helpers import (CFG_ALIASES, CFG_CREATE_LEVEL, DOOR_SYS, answer_record, booth_record,
                             config, lang_string, wait_for_menu)

CFG_BYTE127_BACKSPACE = 121
BOOTHS = 12


def database():
    return {
        "VADEVOZ.IDX": b"".join(booth_record(f"Booth {n:02}", f"Question {n}?", slot=n, votes=1)
                                for n in range(1, BOOTHS + 1)),
        "VADEVOZ.ASR": b"".join(answer_record(["Yes", "No"]) for _ in range(BOOTHS)),
    }


@pytest.mark.parametrize("backspace", [False, True], ids=["delete", "backspace"])
def test_byte_127_in_the_field_editor_and_the_booth_number(door, backspace):
    d = door(caller=True, files={
        "DOOR.SYS": DOOR_SYS, **database(),
        "VADEVOZ.CFG": config(**{str(CFG_ALIASES): 1, str(CFG_CREATE_LEVEL): b"\xff\x00",
                                 str(CFG_BYTE127_BACKSPACE): int(backspace)})})
    d.wait_for("Welcome new user!", side="caller")
    # "Abc" and byte 127 with the cursor after the c: Delete has nothing to delete there,
    # Backspace takes the c.
    d.type("Abc\x7f\r", side="caller")
    alias = "Ab" if backspace else "Abc"
    d.wait_for(f'Use "{alias}" As Your Alias?', side="caller")
    d.key("enter", side="caller")
    wait_for_menu(d, "caller")

    # The booth number: 1, byte 127, 2 is booth 2 with Backspace and booth 12 with Delete.
    d.type("1", side="caller")
    d.wait_for(lang_string(40), side="caller")
    d.wait_quiet()
    d.type("1\x7f2", side="caller")
    d.wait_quiet()
    d.key("enter", side="caller")
    chosen = 2 if backspace else 12
    d.wait_for(f"Question {chosen}?", side="caller")
    assert d.caller.contains(f"Booth {chosen:02}")
