"""Multi-node mode with the real door: one vote per caller decided under the database lock (one
caller on two nodes pressing Enter together), booths alike in content told apart by their
position, and a new caller's vote once the caller file filled meanwhile."""

import os
import re

import pytest

from session_helpers import (ANSWER_SIZE, MENU_BORDER, USER_SIZE, another_node, answer_record,
                             bar_row, lang_string, log_text, user_record, wait_for_menu)
from test_comments import create_pets
from test_full_disk import to_deletion
from test_nodes import delete_on_another_node, multi_node_files
from test_sysop import answers, booth

ALREADY_VOTED = "You Have Already Voted In This Booth."
CALLER_FILE_FULL = "The Caller File Is Full: Nothing Was Saved."
VOTE_RECORDED = lang_string(63)


def sent_text(d):
    """What the caller was sent, colour and cursor sequences left out."""
    return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", d.caller_bytes).decode("cp437")


def tallies(files, slot):
    record = files["VADEVOZ.ASR"][(slot - 1) * ANSWER_SIZE:slot * ANSWER_SIZE]
    return list(record[1:19])


def users(files):
    usr = files["VADEVOZ.USR"]
    return [usr[i:i + USER_SIZE] for i in range(0, len(usr), USER_SIZE)]


def voted(record, position):
    return record[61 + position]


def open_voting_screen(d, position, question):
    """From the main menu: the voting list, the booth's number typed."""
    d.type("1", side="caller")
    d.wait_for(lang_string(95), side="caller")  # the list's help line, drawn last
    d.type(f"{position}\r", side="caller")
    d.wait_for(question, side="caller")


def test_twin_booths_are_two_booths(door):
    """Two booths alike in title, question, creator and day: a vote in the second lands in the
    second, the sysop's deletion of the second keeps the first, and the same booth created twice
    is two booths."""
    d = door(caller=True, files=multi_node_files(**{
        "VADEVOZ.IDX": booth("Poll", 1) + booth("Poll", 2),
        "VADEVOZ.ASR": answers("Alpha") + answers("Beta")}))
    wait_for_menu(d, "caller")
    open_voting_screen(d, 2, "Beta")
    d.type("\r", side="caller")
    d.wait_until(lambda: "[Yes]" in d.caller.row(21), what="the results")
    assert VOTE_RECORDED in sent_text(d)
    files = d.files()
    assert tallies(files, 1)[0] == 0 and tallies(files, 2)[0] == 1, "the vote is the second's"
    mary = [u for u in users(files) if u[1:11] == b"Mary Jones"]
    assert len(mary) == 1 and voted(mary[0], 2) == 1 and voted(mary[0], 1) == 0
    d.type("nn", side="caller")  # no comments
    d.wait_until(lambda: "[No]" not in d.caller.row(21) and "[Yes]" not in d.caller.row(21),
                 what="the closing prompt")
    d.type(" ", side="caller")
    wait_for_menu(d, "caller")

    delete_on_another_node(d, 2, "Poll")
    files = d.files()
    assert len(files["VADEVOZ.IDX"]) == 158
    assert files["VADEVOZ.ASR"] == answer_record(["Alpha", "Other"]), "the first kept whole"
    assert 'Sam Sysop deleted the booth "Poll".' in " ".join(log_text(d).split())

    # The caller creates the same booth twice on the same day: two new booths.
    for _ in range(2):
        create_pets(d, finish=lambda: settle_creation(d))
    idx = d.files()["VADEVOZ.IDX"]
    assert [idx[i * 158 + 1:i * 158 + 5] for i in range(len(idx) // 158)] == [
        b"Poll", b"Pets", b"Pets"]
    assert len(d.files()["VADEVOZ.ASR"]) == 3 * ANSWER_SIZE


def settle_creation(d):
    """The questions after the confirmation (hidden creator, several votes) answered with
    their defaults until the main menu is back."""
    for _ in range(4):
        d.wait_quiet()
        if MENU_BORDER in d.caller.row(23) and bar_row(d, "caller"):
            return
        d.type("\r", side="caller")
    wait_for_menu(d, "caller")


def test_a_new_callers_vote_once_the_caller_file_filled_stores_nothing(door):
    others = b"".join(user_record(f"Caller {i}") for i in range(253))
    d = door(caller=True, files=multi_node_files(**{
        "VADEVOZ.USR": user_record("Sam Sysop") + others,
        "VADEVOZ.IDX": booth("Lunch", 1), "VADEVOZ.ASR": answers("Pizza")}))
    wait_for_menu(d, "caller")
    open_voting_screen(d, 1, "Pizza")
    # Another node's new caller takes the 255th and last record.
    with open(d.dir / "VADEVOZ.USR", "ab") as usr:
        usr.write(user_record("Late Caller"))
    before = d.files()
    d.type("\r", side="caller")
    d.wait_for(CALLER_FILE_FULL, side="caller")
    assert VOTE_RECORDED not in sent_text(d)
    d.type(" ", side="caller")
    d.wait_quiet()
    after = d.files()
    for name in ("VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT"):
        assert after[name] == before[name], f"{name} changed"
    assert after["VADEVOZ.LOG"] == before["VADEVOZ.LOG"], "no vote logged"


def race_round(door, several):
    """One caller at the voting screen of the same booth on two nodes; both press Enter within
    a millisecond (for a several-vote booth, on their last vote). Returns the files and what each
    node showed."""
    idx = booth("Lunch", 1)
    if several:
        idx = idx[:156] + bytes([3]) + idx[157:]
    first = door(caller=True, files=multi_node_files(**{
        "VADEVOZ.IDX": idx, "VADEVOZ.ASR": answers("Pizza")}))
    with another_node(first, caller=True) as second:
        nodes = (first, second)
        for d in nodes:
            wait_for_menu(d, "caller")
            open_voting_screen(d, 1, "Pizza")
            if several:
                for left in (2, 1):
                    d.type("\r", side="caller")
                    d.wait_until(lambda d=d, left=left: d.caller.row(22).strip().endswith(
                        str(left)), what=f"{left} votes left")
        os.write(first.caller.master, b"\r")
        os.write(second.caller.master, b"\r")
        shown = []
        for d in nodes:
            d.wait_until(lambda d=d: d.caller.contains(ALREADY_VOTED) or "[Yes]" in d.caller.row(
                21), what="the vote's outcome")
            refused = d.caller.contains(ALREADY_VOTED)
            shown.append(refused)
            if refused:
                d.type(" ", side="caller")  # the refusal, then the results as stored
                d.wait_until(lambda d=d: "[Yes]" in d.caller.row(21), what="the results")
        return first.files(), shown


def check_rounds(door, several, rounds):
    for n in range(rounds):
        files, shown = race_round(door, several)
        assert sorted(shown) == [False, True], f"round {n}: one refused, one counted"
        assert sum(tallies(files, 1)) == (3 if several else 1), f"round {n}"
        mary = [u for u in users(files) if u[1:11] == b"Mary Jones"]
        assert len(mary) == 1, f"round {n}: one caller record"
        assert voted(mary[0], 1) == (3 if several else tallies(files, 1).index(1) + 1)


SEVERAL = pytest.mark.parametrize("several", [False, True], ids=["one vote", "last of three"])


@SEVERAL
def test_one_caller_on_two_nodes_votes_once(door, several):
    check_rounds(door, several, 3)


@pytest.mark.slow
@SEVERAL
def test_one_caller_on_two_nodes_votes_once_in_50_rounds(door, several):
    check_rounds(door, several, int(os.environ.get("ZAVVOTE_RACE_ROUNDS", "50")))


def test_a_deletion_another_node_made_first_is_refused_and_logged_once(door):
    """Two sysops delete the same booth: the second is told, and neither its "deleted" text nor
    its log line appears, since its deletion stored nothing."""
    d = door(args=["/L"], files=multi_node_files(**{
        "VADEVOZ.IDX": booth("Lunch", 1) + booth("Colours", 2),
        "VADEVOZ.ASR": answers("Pizza") + answers("Red")}))
    wait_for_menu(d)
    yes = to_deletion(d)
    delete_on_another_node(d, 1, "Lunch")
    before = d.files()
    d.type(yes)
    d.wait_for("That Booth Was Deleted On Another Node Meanwhile.")
    d.type(" ")
    d.wait_gone("That Booth Was Deleted On Another Node Meanwhile.")
    d.wait_quiet()
    assert not d.console.contains(lang_string(73))
    after = d.files()
    for name in ("VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT"):
        assert after[name] == before[name], f"{name} changed"
    assert " ".join(log_text(d).split()).count('deleted the booth "Lunch"') == 1
