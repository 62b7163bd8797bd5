"""Power cuts in the middle of each kind of change: the real door (or zavvote-db) runs once under
the recorder, then every disk state a power cut may leave is started again and checked (see
powercut.py). The slow part checks every kind; the default part a vote and a comment, and
that the explorer catches a sync taken out of the vote's path."""

import dataclasses
import subprocess
from pathlib import Path

import pytest

import harness
import powercut
from session_helpers import (ANSWERS_OPEN, CFG_ALIASES, CFG_CREATE_LEVEL, CFG_SYSOP_LEVEL,
                             DOOR_SYS, MENU_BORDER, answer_record, bar_row, booth_record,
                             comment_record, config, day_number, lang_string, shipped, today,
                             user_record, wait_for_menu)

CFG_CONFIRM_VOTE = 88
CFG_EXPIRY_DAYS = 64
CFG_CONFIRM_RETURN = 91
CFG_ANONYMOUS = 55
CFG_MULTI_NODE = 120
CFG_SEVERAL_VOTES = 118


@pytest.fixture(autouse=True)
def tracing_allowed():
    """The recorder is strace (scripts/packages.sh installs it); where processes may not be
    traced (a container without ptrace), the explorer cannot run."""
    if not powercut.can_trace():
        pytest.skip("strace cannot trace a process here")


def database(voted=None, comments=b"", mary=True, cmt=True):
    """Two booths (Lunch, old; Colours, made today), Ann and Mary (unless a new caller), and
    comments enough that the next one crosses a sector boundary of .CMT."""
    db = {
        "VADEVOZ.IDX": booth_record("Lunch", "What shall we eat?", creator="Sam Sysop",
                                    options=ANSWERS_OPEN, slot=1)
        + booth_record("Colours", "Which colour?", creator="Mary Jones", options=ANSWERS_OPEN,
                       slot=2, created=day_number(today())),
        "VADEVOZ.ASR": answer_record(["Pizza", "Soup", "Salad"], [4, 0, 1])
        + answer_record(["Red", "Blue"], [1, 1]),
        "VADEVOZ.USR": user_record("Ann Lee", "Annie", {1: 1}, "ENGLISH")
        + (user_record("Mary Jones", "Mary", voted, "ENGLISH") if mary else b""),
        "VADEVOZ.CMT": comment_record(1, "Ann Lee", "Soup again?", alias="Annie")
        + comment_record(2, "Mary Jones", "Blue!", alias="Mary")
        + b"".join(comment_record(2, f"Caller {n}", "Green, surely.") for n in range(4))
        + comments,
    }
    if not cmt:
        del db["VADEVOZ.CMT"]
    return db


def door_files(voted=None, comments=b"", mary=True, cmt=True, **cfg):
    fields = {str(CFG_ALIASES): 0, str(CFG_CREATE_LEVEL): b"\xff\x00",
              str(CFG_CONFIRM_VOTE): 0, str(CFG_CONFIRM_RETURN): 0}
    fields.update({str(k): v for k, v in cfg.items()})
    return {"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**fields),
            "ENGLISH.VDL": shipped("ENGLISH.VDL"), **database(voted, comments, mary, cmt=cmt)}


def record_door(door, tmp_path, files, args, drive, inject_fsync_at=None):
    """Runs one session of the real door under the recorder; drive(d) plays the caller.
    Returns (recording, files after)."""
    trace = tmp_path / "trace.txt"
    wrapper = powercut.traced_door_binary(tmp_path / "wrap", trace, inject_fsync_at)
    d = door(start=False, caller=True, args=list(args), files=files, binary=wrapper)
    before = powercut.snapshot(d.dir)
    d.start()
    drive(d)
    assert d.wait_exit(timeout=30) == 0, d._report()
    rec = powercut.parse_trace(powercut.read_trace(trace), d.dir, before)
    return rec, powercut.snapshot(d.dir)


def record_tool(tmp_path, files, args, where=None):
    """zavvote-db under the recorder in a door directory holding files; `where` is the
    directory whose files are recorded (the door directory unless given)."""
    d = tmp_path / "tooldoor"
    d.mkdir()
    where = Path(where or d)
    for name, data in files.items():
        (d / name).write_bytes(data.encode("cp437") if isinstance(data, str) else data)
    before = powercut.snapshot(where)
    trace = tmp_path / "trace.txt"
    tool = harness.build_dir() / "zavvote-db"
    r = subprocess.run(powercut.strace_prefix(trace) + [str(tool)] + args + [str(d)],
                       capture_output=True, cwd=d, timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    rec = powercut.parse_trace(powercut.read_trace(trace), where, before)
    return rec, powercut.snapshot(where)


def explore(kind, tmp_path, rec, after, acks=()):
    """acks: for each change the caller is told of, in order, a predicate on the caller's
    screen that holds once it shows the change done."""
    report = powercut.check_states(kind, rec, after, rec.ack_points(acks), tmp_path / "states")
    print("\n" + report.summary(), powercut.durable_calls(rec))
    return report


def assert_whole(report):
    """No fault in any state."""
    assert not report.findings, "\n".join(
        [report.summary()] + [str(f) for f in report.findings[:20]])


# ---- the callers' changes -------------------------------------------------------------


def vote_in_lunch(d):
    d.wait_for("What shall we eat?", side="caller")
    d.key("enter", side="caller")  # the bar starts on a random answer
    finish_results(d)


def closing_prompt(d):
    """The results' side box asks for a key (its words wrap at 13 columns)."""
    first = " ".join(lang_string(18).split()[:2])
    d.wait_until(lambda: first in "".join(d.caller.text()), what="the closing prompt")
    d.type(" ", side="caller")


def finish_results(d):
    s = d.caller
    d.wait_until(lambda: "[Yes]" in s.row(21), what="the comments question")
    d.key("esc", side="caller")
    closing_prompt(d)


def write_comment(d):
    d.wait_for(lang_string(54), side="caller")
    d.type("y", side="caller")
    d.wait_for(lang_string(45), side="caller")
    d.type("Pizza wins every time, and it should" + " words" * 10 + "\r\r", side="caller")
    d.wait_for(lang_string(47), side="caller")
    d.key("enter", side="caller")


def comment_on_lunch(d):
    s = d.caller
    d.wait_for("What shall we eat?", side="caller")
    d.key("enter", side="caller")
    d.wait_until(lambda: "[Yes]" in s.row(21), what="the comments question")
    d.key("enter", side="caller")
    write_comment(d)
    d.wait_for(lang_string(34).strip(), side="caller")
    d.wait_until(lambda: lang_string(18) in "".join(s.text()), what="the closing prompt")
    d.type(" ", side="caller")


def comment_saved(side):
    """The comment saved."""
    return side.contains(lang_string(34).strip())


def results_shown(side):
    """The results screen: the booth's question framed over its bars, the comments offered."""
    return side.find("┤ What shall we eat? ├") is not None and "[Yes]" in side.row(21)


def leave(d):
    """Main-menu item 7: back to the BBS."""
    wait_for_menu(d, "caller")
    d.type("7", side="caller")


def vote_with_own_answer(d):
    d.wait_for("What shall we eat?", side="caller")
    d.key("left", side="caller")  # the bar starts on a random answer: to the first
    d.key("up", side="caller")  # and up from the first to the add line
    d.key("enter", side="caller")
    d.type("Noodles\r", side="caller")
    finish_results(d)


def create_booth(d):
    wait_for_menu(d, "caller")
    d.type("3", side="caller")
    for text, nxt in [(None, "Title    : "), ("summer outing", "Question :"),
                      ("where shall we go?", "Answer #01"), ("beach", "Answer #02"),
                      ("hills", "Answer #03"), ("", lang_string(30))]:
        if text is not None:
            d.type(text + "\r", side="caller")
        d.wait_for(nxt, side="caller")
    d.key("enter", side="caller")  # answers open: Yes
    d.wait_for(lang_string(31), side="caller")
    d.type("y", side="caller")
    leave(d)


def play(d, steps):
    """The caller's part as (what to type, or the name of a key in <>; what then shows)."""
    for keys, shows in steps:
        if keys.startswith("<"):
            d.key(keys[1:-1], side="caller")
        else:
            d.type(keys, side="caller")
        if shows:
            d.wait_for(shows, side="caller")


def delete_lunch(d):
    wait_for_menu(d, "caller")
    play(d, [("5", lang_string(11)), ("1", lang_string(39)), ("1\r", "Lunch?"),
             ("y", lang_string(73)), (" ", lang_string(12)), ("<esc>", None)])
    leave(d)


def booth_deleted(side):
    """The booth deleted."""
    return side.contains(lang_string(73))


def change_alias(d):
    wait_for_menu(d, "caller")
    play(d, [("6", lang_string(15)), ("2", lang_string(65))])
    d.type("\b" * 4 + "mj\r", side="caller")
    d.wait_gone(lang_string(65), side="caller")
    play(d, [("", lang_string(15)), ("<esc>", None)])
    leave(d)


def new_caller_alias(d):
    play(d, [("", "Welcome new user!"), ("maz\r", 'Use "Maz" As Your Alias?'), ("<enter>", None)])
    leave(d)


def nothing_to_do(d):
    """The automatic run ends by itself: nothing new after the expired booth went."""


def comment_from_results(d):
    """Main-menu item 4 (results), then the comments of the first booth, then back."""
    s = d.caller
    wait_for_menu(d, "caller")
    d.type("4", side="caller")
    d.wait_for(lang_string(41), side="caller")
    d.key("enter", side="caller")
    d.wait_until(lambda: "[Yes]" in s.row(21), what="the comments question")
    d.key("enter", side="caller")
    write_comment(d)
    d.wait_for(lang_string(41), side="caller")  # the list again, after "saved"
    for _ in range(6):
        d.wait_quiet()
        if bar_row(d, "caller") and MENU_BORDER in s.row(23):
            break
        d.key("esc", side="caller")
    leave(d)


def door_kind(door, tmp_path, kind):
    """One kind of change of DOOR_KINDS, recorded and explored."""
    drive, acks, args, files = DOOR_KINDS[kind]
    rec, after = record_door(door, tmp_path, door_files(**files), args, drive)
    return explore(kind, tmp_path, rec, after, acks)


SYSOP = {str(CFG_SYSOP_LEVEL): b"\x0a\x00"}

# kind -> (what the caller does, acknowledgements, arguments, door_files arguments)
DOOR_KINDS = {
    "vote": (vote_in_lunch, [results_shown], ["/A"], dict(voted={2: 1})),
    "vote adding an answer": (vote_with_own_answer, [results_shown], ["/A"],
                              dict(voted={2: 1})),
    "creation": (create_booth, [], [], dict(voted={1: 1, 2: 1}, **{
        str(CFG_CREATE_LEVEL): b"\x00\x00", str(CFG_ANONYMOUS): 0, str(CFG_SEVERAL_VOTES): 0})),
    "deletion": (delete_lunch, [booth_deleted], [], dict(voted={1: 2, 2: 1}, **SYSOP)),
    "start-up expiry": (nothing_to_do, [], ["/A"],
                        dict(voted={2: 1}, **{str(CFG_EXPIRY_DAYS): 30})),
    "alias change with comment aliases": (change_alias, [], [],
                                          dict(voted={1: 1, 2: 1}, **{str(CFG_ALIASES): 1})),
    "new caller": (new_caller_alias, [], [], dict(mary=False, **{str(CFG_ALIASES): 1})),
    "first comment of a door without a comment file": (
        comment_from_results, [comment_saved], [], dict(voted={1: 1, 2: 1}, cmt=False)),
    "vote and comment": (comment_on_lunch, [results_shown, comment_saved], ["/A"],
                         dict(voted={2: 1})),
    "vote and comment, nodes sharing the door": (
        comment_on_lunch, [results_shown, comment_saved], ["/A"],
        dict(voted={2: 1}, **{str(CFG_MULTI_NODE): 1})),
}


def test_a_vote_survives_a_power_cut_at_every_point(door, tmp_path):
    assert_whole(door_kind(door, tmp_path, "vote"))


def test_a_comment_survives_a_power_cut_at_every_point(door, tmp_path):
    assert_whole(door_kind(door, tmp_path, "vote and comment"))


def syncs_caught(door, tmp_path, labels_wanted):
    """The vote run again with each wanted fsync of it taken out in turn (the recorder turns
    that call into one that does nothing): {n: (what it synced, the findings)}."""
    base, _ = record_door(door, tmp_path / "probe", door_files(voted={2: 1}), ["/A"],
                         vote_in_lunch)
    labels = powercut.sync_labels(base)
    assert "VADEVOZ.JNL" in labels, labels
    out = {}
    for n, label in enumerate(labels, start=1):
        if not labels_wanted(n, label, labels):
            continue
        sub = tmp_path / f"without{n}"
        sub.mkdir()
        rec, after = record_door(door, sub, door_files(voted={2: 1}), ["/A"], vote_in_lunch,
                                 inject_fsync_at=n)  # the "vote" kind, one sync short
        assert len(powercut.sync_labels(rec)) == len(labels) - 1, "the sync was taken out"
        out[n] = (label, explore(f"a vote without sync {n}", sub, rec, after,
                                 [results_shown]).findings)
    return out


def test_the_explorer_catches_the_journal_sync_taken_out_of_the_vote(door, tmp_path):
    """Its own check: with the journal's fsync gone, a cut can leave the vote half applied."""
    caught = syncs_caught(door, tmp_path, lambda n, label, _: label == "VADEVOZ.JNL")
    [(label, findings)] = caught.values()
    assert any(f.what in ("torn", "lost") for f in findings), "a missing sync went unnoticed"


@pytest.mark.slow
def test_the_explorer_catches_each_needed_sync_taken_out_of_the_vote(door, tmp_path):
    """Every fsync of a vote, taken out in turn. The journal's, the directory's after it and
    the record files' must each show; the table says what the others guard."""
    caught = syncs_caught(door, tmp_path, lambda n, label, labels: True)
    table = {n: (label, len(f)) for n, (label, f) in caught.items()}
    print("\nsync taken out -> findings:", table)
    first_dir = min(n for n, (label, _) in caught.items() if label == "directory")
    for n, (label, findings) in caught.items():
        if label in ("VADEVOZ.JNL", "VADEVOZ.ASR", "VADEVOZ.USR") or n == first_dir:
            assert findings, f"sync {n} ({label}) taken out went unnoticed: {table}"


@pytest.mark.slow
@pytest.mark.parametrize("kind", [k for k in DOOR_KINDS if k not in ("vote", "vote and comment")])
def test_every_kind_of_change_survives_a_power_cut_at_every_point(door, tmp_path, kind):
    assert_whole(door_kind(door, tmp_path, kind))


@pytest.mark.slow
def test_repair_survives_a_power_cut_at_every_point(door, tmp_path):
    files = door_files(voted={1: 1, 2: 1})
    # Damage at the end of the comments that is no append cut short (a booth number no comment
    # has, which the start leaves for the repair), and answers past the index's last slot.
    files["VADEVOZ.CMT"] += comment_record(200, "Bob Ray", "Cut off")[:40]
    files["VADEVOZ.ASR"] += answer_record(["Orphan", "Answer"])
    rec, after = record_tool(tmp_path, files, ["--repair"])
    assert_whole(explore("zavvote-db --repair", tmp_path, rec, after))


@pytest.mark.slow
def test_the_export_replaces_its_output_whole_at_every_point(tmp_path):
    www = tmp_path / "www"
    www.mkdir()
    (www / "polls.txt").write_bytes(b"yesterday's results\r\n" * 40)
    rec, after = record_tool(tmp_path, door_files(voted={1: 1}),
                             ["results", "--output", str(www / "polls.txt")], where=www)
    report = powercut.check_output_states("the export's file replacement", rec, "polls.txt",
                                          rec.before["polls.txt"], after["polls.txt"])
    print("\n" + report.summary(), powercut.durable_calls(rec))
    # A temporary beside the output may stay after a cut (nothing starts after one to remove
    # it; the next export writes over it): the output itself is always whole.
    assert_whole(dataclasses.replace(
        report, findings=[f for f in report.findings if f.what != "left"]))
