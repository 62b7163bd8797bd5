"""A session killed in the middle of a change: the next start finishes the change from its
journal, so a vote is never counted without the caller's entry (or the other way round)."""

import subprocess
import time

import harness
from session_helpers import DOOR_SYS, another_node, config, log_text
from test_vote import ANSWER_SIZE, CFG_CONFIRM_VOTE, USER_SIZE, database


def vote_in_first_booth(d):
    d.wait_for("What shall we eat?", side="caller")
    d.key("enter", side="caller")  # the bar starts on a random answer


def test_a_vote_killed_between_its_writes_is_finished_at_the_next_start(door, tmp_path):
    files = {"VADEVOZ.CFG": config(**{str(CFG_CONFIRM_VOTE): 0}), "DOOR.SYS": DOOR_SYS,
             **database()}
    trace = tmp_path / "steps.txt"
    # a first run, traced, finds the step that writes the caller's record
    probe = door(caller=True, args=["/A"], files=files, env={"ZAVVOTE_TRACE_WRITES": str(trace)})
    vote_in_first_booth(probe)
    deadline = time.monotonic() + 10
    while "unlink" not in trace.read_text():  # the vote's journal removed: the change is done
        assert time.monotonic() < deadline, probe._report()
        time.sleep(0.02)
    steps = trace.read_text().splitlines()
    def first(op, name):
        return next(int(s.split()[0]) for s in steps if s.split()[1] == op and s.endswith(name))
    user_write = first("write", "VADEVOZ.USR")
    assert first("write", "VADEVOZ.ASR") < user_write

    # the same session from the same files, killed just before that write
    d = door(caller=True, args=["/A"], files=files, env={"ZAVVOTE_KILL_AT": str(user_write)})
    before = d.read_file("VADEVOZ.ASR")
    vote_in_first_booth(d)
    assert d.wait_exit() == -9
    assert "VADEVOZ.JNL" in d.files()

    # the next start finishes it: the tally and the caller's entry, with one log line
    with another_node(d, args=["/A4", "/L"]) as after:
        after.wait_for("Waiting For Your Vote")  # the sysop's own notice
        after.type(" ")
        assert after.wait_exit() == 0
    assert "VADEVOZ.JNL" not in d.files()
    tally = d.read_file("VADEVOZ.ASR")
    assert sum(tally[1:4]) == sum(before[1:4]) + 1
    users = d.read_file("VADEVOZ.USR")
    assert len(users) == USER_SIZE
    assert users[62] in (1, 2, 3)  # Mary's entry for booth 1: the answer she chose
    assert len(tally) == len(before) == 2 * ANSWER_SIZE
    assert "Unfinished change of an ended session completed." in log_text(d)
    check = subprocess.run([str(harness.build_dir() / "zavvote-db"), "--check", str(d.dir)],
                           capture_output=True)
    assert check.returncode == 0, check.stdout
