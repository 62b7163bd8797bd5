"""A new caller on a door with two languages and aliases: the language list, the welcome box
with the alias, and the alias changed again from the setup menu. The caller's record is checked
on disk after each step."""

import pytest

import harness
from session_helpers import (CFG_ALIASES, DOOR_SYS, USER_SIZE, config, lang_string, log_text,
                             read_short_string, user_record, wait_for_menu)


def german():
    build = harness.build_dir()
    path = build / "lang" / "DEUTSCH.VDL" if build else None
    if path is None or not path.exists():
        pytest.skip("DEUTSCH.VDL is not built")
    return path.read_bytes()


def caller_record(door):
    usr = door.read_file("VADEVOZ.USR")
    assert len(usr) == USER_SIZE, "one caller, one record"
    return {"name": read_short_string(usr, 0), "alias": read_short_string(usr, 31),
            "language": read_short_string(usr, 162)}


def test_new_caller_chooses_language_and_alias_then_changes_the_alias(door):
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "DEUTSCH.VDL": german(),
                                 "VADEVOZ.CFG": config(**{str(CFG_ALIASES): 1})})
    # The list, sorted by the languages' own names; the bar starts on the first.
    d.wait_for(lang_string(104), side="caller")
    d.wait_quiet()  # the heading comes before the list's rows
    c = d.caller
    assert c.row(14)[31:48] == " Deutsch         "
    assert c.row(15)[31:48] == " English         "
    assert c.cell(33, 14).bg != 0 and c.cell(33, 15).bg == 0
    d.key("esc", side="caller")  # a caller without a language cannot leave the list
    d.wait_quiet()
    assert lang_string(104) in c.row(12)
    d.key("down", side="caller")
    d.wait_until(lambda: c.cell(33, 15).bg != 0, what="the bar on English")
    d.key("enter", side="caller")

    d.wait_for("Welcome new user!", side="caller")
    d.type("mary-jo smith\r", side="caller")
    d.wait_for('Use "Mary-Jo Smith" As Your Alias?', side="caller")
    d.key("enter", side="caller")
    wait_for_menu(d, "caller")
    assert caller_record(d) == {"name": "Mary Jones", "alias": "Mary-Jo Smith",
                                "language": "ENGLISH"}
    log = log_text(d).replace("\r\n" + " " * 18, " ")
    assert "User selected language: English" in log
    assert 'Mary Jones chose the alias "Mary-Jo Smith".' in log

    # The setup menu: item 2, the field holds the alias; a new one replaces it.
    d.type("6", side="caller")
    d.wait_for(lang_string(15), side="caller")
    d.type("2", side="caller")
    d.wait_for(lang_string(65), side="caller")
    assert "Mary-Jo Smith" in c.row(19)
    d.type("\b" * 13 + "mj\r", side="caller")
    d.wait_gone(lang_string(65), side="caller")
    d.wait_for(lang_string(15), side="caller")  # the items are back over the box
    assert caller_record(d)["alias"] == "Mj"
    assert 'Mary Jones chose the alias "Mj".' in log_text(d)
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")
    assert lang_string(3) in c.row(14)


def test_caller_whose_language_file_is_gone_chooses_again(door):
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "DEUTSCH.VDL": german(),
                                 "VADEVOZ.CFG": config(**{str(CFG_ALIASES): 1}),
                                 "VADEVOZ.USR": user_record("Mary Jones", "Mj",
                                                            language="FRANCAIS")})
    # Not shut out: the list comes up instead of the missing file's message.
    d.wait_for(lang_string(104), side="caller")
    assert "Unable To Find" not in "".join(d.caller.text())
    d.key("enter", side="caller")  # Deutsch, the first entry
    wait_for_menu(d, "caller")
    assert "Abstimmen" in d.caller.row(14), "the door now speaks German"
    assert caller_record(d) == {"name": "Mary Jones", "alias": "Mj", "language": "DEUTSCH"}
