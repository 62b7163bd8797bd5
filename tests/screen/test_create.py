"""Booth creation in the real door with the caller on the standard-input link: a booth made
through main-menu item 3 and its records on disk, a dialogue abandoned, a full booth table."""

from session_helpers import (ANSWER_SIZE, BOOTH_SIZE, CFG_ALIASES, DOOR_SYS, answer_record,
                             booth_record, config, day_number, lang_string, today, wait_for_menu)

CFG_ANONYMOUS = 55
CFG_SEVERAL_VOTES = 118
TITLE_LABEL = "Title    : "  # padded to the length of "Question"
RECORD_FILES = ("VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT")


def start(door, files=None, anonymous=0, several=0):
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**{
        str(CFG_ALIASES): 0, str(CFG_ANONYMOUS): anonymous,
        str(CFG_SEVERAL_VOTES): several}), **(files or {})})
    wait_for_menu(d, "caller")
    return d


def answer(d, text, wait):
    """Types one field's text and Enter, then waits for what the next step shows."""
    d.type(text + "\r", side="caller")
    d.wait_for(wait, side="caller")


def test_booth_made_through_the_menu_is_saved_as_typed(door):
    d = start(door, several=1)
    before = d.files()
    d.type("3", side="caller")
    d.wait_for(TITLE_LABEL, side="caller")
    s = d.caller
    assert s.find("┌─┤ " + lang_string(23) + " ├─") == (8, 13)
    answer(d, "favourite season", "Question :")
    # 36 characters on the first line: the second line is offered and kept as typed.
    d.type("which season of the year do you like\r", side="caller")
    d.wait_until(lambda: s.cursor == (22, 18), what="the second question line")
    answer(d, "most of all?", lang_string(28))
    for text, nxt in [("spring", "Answer #02"), ("summer", "Answer #03"),
                      ("autumn", "Answer #04"), ("winter", "Answer #05"), ("", lang_string(30))]:
        answer(d, text, nxt)
    d.type("n", side="caller")  # the first N moves to No
    d.type("\r", side="caller")
    d.wait_for(lang_string(31), side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(96)[:30], side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(43), side="caller")
    d.type("5", side="caller")
    wait_for_menu(d, "caller")

    files = d.files()
    for name in ("VADEVOZ.USR", "VADEVOZ.CMT"):
        assert files[name] == before[name]
    idx, asr = files["VADEVOZ.IDX"], files["VADEVOZ.ASR"]
    assert idx[:BOOTH_SIZE] == before["VADEVOZ.IDX"]
    assert asr[:ANSWER_SIZE] == before["VADEVOZ.ASR"]
    assert idx[BOOTH_SIZE:] == booth_record(
        "Favourite season", "Which season of the year do you like", "most of all?", "Mary Jones",
        0, day_number(today()), 2, 5)
    assert asr[ANSWER_SIZE:] == answer_record(["Spring", "Summer", "Autumn", "Winter"])
    log = files["VADEVOZ.LOG"].decode("cp437")
    assert 'Mary Jones' in log and "Favourite season" in log
    assert "\r\n  Spring\r\n  Summer\r\n  Autumn\r\n  Winter\r\n" in log


def test_abandoned_dialogue_leaves_the_files_and_returns_to_the_menu(door):
    d = start(door)
    d.type("3", side="caller")
    d.wait_for(TITLE_LABEL, side="caller")
    before = {n: d.files()[n] for n in RECORD_FILES}
    answer(d, "a title", "Question :")
    answer(d, "a question", "Answer #01")
    answer(d, "only one", "Answer #02")
    d.type("\r", side="caller")  # a booth needs two answers
    d.wait_for(lang_string(24), side="caller")
    assert "┤ " + lang_string(24) + " ├" in d.caller.row(13)
    wait_for_menu(d, "caller")
    assert {n: d.files()[n] for n in RECORD_FILES} == before


def test_full_booth_table_refuses_item_3_at_once(door):
    idx = b"".join(booth_record(f"Booth {n}", "Q?", "", "Someone", 0, day_number(today()), n)
                   for n in range(1, 97))
    asr = answer_record(["Yes", "No"]) * 96
    d = start(door, files={"VADEVOZ.IDX": idx, "VADEVOZ.ASR": asr})
    before = {n: d.files()[n] for n in RECORD_FILES}
    d.type("3", side="caller")
    d.wait_for(lang_string(25), side="caller")
    d.wait_quiet()
    assert not d.caller.contains(TITLE_LABEL)
    d.type(" ", side="caller")
    wait_for_menu(d, "caller")
    assert {n: d.files()[n] for n in RECORD_FILES} == before
