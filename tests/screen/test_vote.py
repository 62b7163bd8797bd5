"""The road of one vote in the real door: the main menu, the booth list, the voting screen, the
results, and the record files and log lines a vote leaves behind; the automatic run and the
results browser."""

from session_helpers import (ANSWER_SIZE, ANSWERS_OPEN, CFG_ALIASES, CFG_CREATE_LEVEL, DOOR_SYS,
                             answer_record, booth_record, config, lang_string, user_record,
                             wait_bar, wait_for_menu)

CFG_CONFIRM_VOTE = 88


def booth(title, question, slot, creator="Sam Sysop", options=ANSWERS_OPEN, votes=1):
    return booth_record(title, question, creator=creator, options=options, slot=slot, votes=votes)


def user(name, alias, voted=None, language="ENGLISH"):
    return user_record(name, alias, voted, language)


def database(voted=None):
    return {
        "VADEVOZ.IDX": booth("Lunch", "What shall we eat?", 1) +
        booth("Colours", "Which colour?", 2),
        "VADEVOZ.ASR": answer_record(["Pizza", "Soup", "Salad"], [4, 0, 1]) +
        answer_record(["Red", "Blue"], [1, 1]),
        "VADEVOZ.USR": user("Mary Jones", "Mary", voted),
    }


def remote_door(door, args=(), voted=None, **cfg):
    fields = {str(CFG_ALIASES): 0, str(CFG_CREATE_LEVEL): b"\xff\x00"}
    fields.update({str(k): v for k, v in cfg.items()})
    return door(caller=True, args=list(args), files={
        "DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**fields), **database(voted)})


def fill(text):
    return text.replace("%U", "Mary Jones")


def test_one_vote_from_the_menu_to_the_files(door):
    d = remote_door(door)
    before = database()
    wait_for_menu(d, "caller")
    d.type("1", side="caller")
    d.wait_for(lang_string(40), side="caller")
    s = d.caller
    assert s.row(7)[26:40] == "  1. Lunch    "  # the bar stands on the first entry
    assert s.row(8)[26:40] == "  2..Colours  "
    d.key("enter", side="caller")
    d.wait_for("What shall we eat?", side="caller")
    assert "Lunch" in s.row(7)
    assert [s.row(r)[7:14] for r in (12, 13, 14, 15)] == [
        " Pizza ", " Soup  ", " Salad ", " " + lang_string(57)[:6]]
    d.key("down", side="caller")
    d.key("enter", side="caller")
    d.wait_for(lang_string(86), side="caller")  # the shipped door asks for confirmation
    d.key("enter", side="caller")
    d.wait_for(lang_string(56).split()[0], side="caller")
    d.wait_until(lambda: "[Yes]" in s.row(21), what="the comments question")

    # The results screen shows the vote just recorded.
    assert s.row(4)[17:] == "│  4 Pizza 67% " + "═" * 44 + " │  "
    assert s.row(5)[17:] == "│> 1 Soup  17% " + "─" * 11 + " " * 34 + "│  "
    assert s.row(6)[17:] == "│  1 Salad 17% " + "─" * 11 + " " * 34 + "│  "

    # Every change is on disk before the results appear.
    files = d.files()
    asr = bytearray(before["VADEVOZ.ASR"])
    asr[2] = 1  # Tally[2] of booth 1
    assert files["VADEVOZ.ASR"] == bytes(asr)
    assert files["VADEVOZ.IDX"] == before["VADEVOZ.IDX"]
    assert files["VADEVOZ.USR"] == user("Mary Jones", "Mary", {1: 2})
    log = files["VADEVOZ.LOG"].decode("cp437")
    assert fill(lang_string(113)).replace("%B", "Lunch") in log
    assert lang_string(114).replace("%T", "Soup") in log

    # Declining the comments leaves the results up with a closing prompt; a key returns to
    # the menu, where the booth is no longer new.
    d.key("esc", side="caller")
    d.wait_until(lambda: lang_string(18).split()[0] in s.row(18)
                 and s.row(21)[7] + s.row(21)[9] == "[]", what="the closing prompt")
    d.type(" ", side="caller")
    wait_for_menu(d, "caller")
    d.type("1", side="caller")
    d.wait_for(lang_string(40), side="caller")
    assert "Lunch" not in "\n".join(s.text())
    assert s.row(7)[26:40] == "  1. Colours  "


def test_skipping_a_booth_writes_nothing(door):
    d = remote_door(door)
    wait_for_menu(d, "caller")
    d.type("1", side="caller")
    d.wait_for(lang_string(40), side="caller")
    d.key("enter", side="caller")
    d.wait_for("What shall we eat?", side="caller")
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")
    files = d.files()
    for name, data in database().items():
        assert files[name] == data, name


def test_automatic_run_presents_each_new_booth(door):
    d = remote_door(door, args=["/A"], **{str(CFG_CONFIRM_VOTE): 0})
    s = d.caller
    d.wait_for("What shall we eat?", side="caller")
    d.key("enter", side="caller")  # the bar starts on a random answer
    d.wait_until(lambda: "[Yes]" in s.row(21), what="the comments question")
    d.key("esc", side="caller")
    # Go on to the next booth (the question stands in the results' side box).
    d.wait_until(lambda: lang_string(69).split()[0] in s.row(18) and "[Yes]" in s.row(21),
                 what="the question to go on")
    d.key("enter", side="caller")
    d.wait_for("Which colour?", side="caller")
    d.key("esc", side="caller")
    d.wait_until(lambda: lang_string(18) in s.row(22), what="the closing prompt")
    d.type(" ", side="caller")
    assert d.wait_exit() == 0
    files = d.files()
    voted = files["VADEVOZ.USR"][62:64]
    assert voted[0] in (1, 2, 3) and voted[1] == 0
    asr = files["VADEVOZ.ASR"]
    assert sum(asr[1:4]) == 6, "one vote more in booth 1"
    assert asr[ANSWER_SIZE:] == database()["VADEVOZ.ASR"][ANSWER_SIZE:]


def test_results_browser_reopens_the_list(door):
    d = remote_door(door, voted={1: 1, 2: 2})
    s = d.caller
    wait_for_menu(d, "caller")
    d.type("4", side="caller")
    d.wait_for(lang_string(41), side="caller")
    d.key("down", side="caller")
    d.key("enter", side="caller")
    d.wait_until(lambda: "[Yes]" in s.row(21), what="the results")
    assert "Which colour?" in s.row(3)
    assert s.row(5)[17:33] == "│> 1 Blue 50% ══"
    d.key("esc", side="caller")
    d.wait_for(lang_string(41), side="caller")
    d.wait_until(lambda: s.cell(31, 8).bg != 0, what="the bar on entry 2")
    d.key("esc", side="caller")
    wait_for_menu(d, "caller")
    wait_bar(d, 17, "caller")
