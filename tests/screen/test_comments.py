"""The comment thread in the real door with the caller on the standard-input link: a booth
created, voted in and its results read, a comment written from the results screen and read
back in the thread; the record files then checked byte by byte."""

from session_helpers import (ANSWER_SIZE, BOOTH_SIZE, answer_record, booth_record, comment_record,
                             day_number, lang_string, today, user_record, wait_for_menu)
from test_create import TITLE_LABEL, answer, start

DOWN = "\x1b[B"


def create_pets(d, finish=None):
    d.type("3", side="caller")
    d.wait_for(TITLE_LABEL, side="caller")
    answer(d, "pets", "Question :")
    answer(d, "best pet?", "Answer #01")
    answer(d, "cat", "Answer #02")
    answer(d, "dog", "Answer #03")
    answer(d, "", lang_string(30))
    d.type("n\r", side="caller")  # no added answers
    d.wait_for(lang_string(31), side="caller")
    d.type("y", side="caller")
    (finish or (lambda: wait_for_menu(d, "caller")))()


def test_create_vote_comment_and_read_it_back(door):
    d = start(door)
    s = d.caller
    create_pets(d)
    before = d.files()

    # Vote for "Dog" in the new booth (second in the list, second answer).
    d.type("1", side="caller")
    d.wait_for("2..Pets", side="caller")
    d.type(DOWN, side="caller")  # the bar moves to the second booth
    d.wait_for("2. Pets", side="caller")
    d.type("\r", side="caller")
    d.wait_for("Question : Best pet?", side="caller")
    d.type(DOWN + "\r", side="caller")
    d.wait_for(lang_string(1), side="caller")
    d.type("y", side="caller")  # the vote confirmed; the results come with the offer
    d.wait_for("100%", side="caller")
    d.type("y", side="caller")

    # An empty thread and the offer to comment.
    d.wait_for(lang_string(53), side="caller")
    assert s.find("Comments On Pets")[1] == 4
    assert s.find(lang_string(53))[1] == 10
    assert s.find(lang_string(54))[1] == 11
    d.type("y", side="caller")
    d.wait_for(lang_string(45), side="caller")
    d.type("hello\r/x\rworld\r\r", side="caller")
    d.wait_for(lang_string(47), side="caller")
    d.type("y", side="caller")
    wait_for_menu(d, "caller")

    # Back through the results: the comment is in the thread, and no second one is offered.
    d.type("4", side="caller")
    d.wait_for("Pets", side="caller")
    d.type("\r", side="caller")
    d.wait_for("100%", side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(18), side="caller")  # the spinner turns: no quiet to wait for
    assert s.row(9).rstrip() == f"   Mary Jones {lang_string(52)} {today():%d-%b-%y}:"
    assert s.row(10).rstrip() == "   Hello"
    assert s.row(11).rstrip() == "   world"
    assert not s.contains(lang_string(54))

    files = d.files()
    now = day_number(today())
    assert files["VADEVOZ.IDX"] == before["VADEVOZ.IDX"][:BOOTH_SIZE] + booth_record(
        "Pets", "Best pet?", "", "Mary Jones", 0, now, 2)
    tally = bytearray(answer_record(["Cat", "Dog"]))
    tally[2] = 1
    assert files["VADEVOZ.ASR"] == before["VADEVOZ.ASR"][:ANSWER_SIZE] + bytes(tally)
    assert files["VADEVOZ.USR"] == user_record("Mary Jones", voted={2: 2},  # answer 2
                                               language="ENGLISH")
    assert files["VADEVOZ.CMT"] == comment_record(2, "Mary Jones", "Hello\rworld",
                                                  written=now, lines=3)
    logged = lang_string(112).replace("%U", "Mary Jones").replace("%B", "Pets")
    assert logged in files["VADEVOZ.LOG"].decode("cp437")
