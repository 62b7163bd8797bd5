"""Several nodes on one door directory: the lock on INUSE.FLG that a crash cannot leave
behind, the in-use check taken in one step, and multi-node mode."""

import contextlib
import os
import pty
import signal
import struct
import time

from session_helpers import (ANSWER_SIZE, CFG_SYSOP_NAME, DOOR_SYS, another_node, config, day_number,
                             in_use_flag, lang_string, log_text, short_string, today, user_record,
                             wait_for_menu)
from test_sysop import answers, booth

NOTICE = "Someone Is Currently Using This Door On Another Node."


def test_a_running_session_keeps_a_second_node_out(door):
    first = door(args=["/L"], files={"VADEVOZ.CFG": config()})
    wait_for_menu(first)
    stamp = first.read_file("INUSE.FLG")
    with another_node(first, args=["/L"]) as second:
        second.wait_for(NOTICE)
        second.wait_for("Press Any Key To Continue")
        second.type("x")
        assert second.wait_exit() == 0
    # the refused node wrote nothing: the running session's end time and lock stay
    assert first.read_file("INUSE.FLG") == stamp
    assert log_text(first).count("entered ZAV-Vote") == 1
    assert first.running


def test_a_session_killed_with_sigkill_leaves_the_door_free(door):
    first = door(args=["/L"], files={"VADEVOZ.CFG": config()})
    wait_for_menu(first)
    first.signal(signal.SIGKILL)
    assert first.wait_exit() == -signal.SIGKILL
    # the killed session's file is still there, with an end time later than now
    day, minute = struct.unpack("<iH", first.read_file("INUSE.FLG"))
    assert (day, minute) >= (day_number(today()), 0)
    with another_node(first, args=["/L"]) as second:
        wait_for_menu(second)
        assert NOTICE not in "".join(second.console.text())
        assert log_text(first).count("Sysop entered ZAV-Vote.  [Local]") == 2


def test_a_session_outliving_its_stamp_still_keeps_a_second_node_out(door):
    first = door(args=["/L"], files={"VADEVOZ.CFG": config()})
    wait_for_menu(first)
    first.key("pgup", times=3)  # the sysop gives the caller more time
    # the stored end has passed (as it has once the session runs past its original time)
    first.write_file("INUSE.FLG", in_use_flag(day_number(today()) - 1, 1440))
    with another_node(first, args=["/A4", "/L"]) as second:
        assert second.wait_exit() == 0
        assert NOTICE not in "".join(second.console.text())
    assert log_text(first).count("entered ZAV-Vote") == 1
    assert first.running


def entries(d):
    log = d.dir / "VADEVOZ.LOG"
    return log.read_text("cp437").count("entered ZAV-Vote") if log.exists() else 0


def _start_released_together(argv, cwd, env, gate):
    """Forks a door that waits on gate (a pipe) and starts when its write end is closed."""
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            os.close(gate[1])
            os.read(gate[0], 1)
            os.chdir(cwd)
            null = os.open(os.devnull, os.O_RDWR)
            os.dup2(null, 2)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    return pid


def test_two_nodes_started_together_never_both_enter(door, tmp_path):
    """200 pairs of nodes released within a millisecond of each other: exactly one enters
    (an automatic run that waits on its voting screen), the other is refused at once."""
    first = door(start=False, files={"VADEVOZ.CFG": config()})
    env = dict(os.environ)
    env["TERM"] = "xterm"
    pairs = int(os.environ.get("ZAVVOTE_NODE_PAIRS", "200"))
    for n in range(pairs):
        consoles = [pty.openpty() for _ in range(2)]
        gate_r, gate_w = os.pipe()
        pids = []
        for master, slave in consoles:
            env["ZAVVOTE_CONSOLE"] = os.ttyname(slave)
            pids.append(_start_released_together([str(first.link), "/A1", "/L"], first.dir,
                                                 dict(env), (gate_r, gate_w)))
        os.close(gate_r)
        os.close(gate_w)  # both start now
        try:
            refused, code = os.wait()  # the refused node ends at once
            assert os.waitstatus_to_exitcode(code) == 0, f"pair {n}"
            entered = [p for p in pids if p != refused]
            assert len(entered) == 1
            deadline = time.monotonic() + 10
            while entries(first) < n + 1:
                assert time.monotonic() < deadline, f"pair {n}: nobody entered"
                time.sleep(0.005)
            got, _ = os.waitpid(entered[0], os.WNOHANG)
            assert got == 0, f"pair {n}: both nodes ended"
        finally:
            for p in pids:
                with contextlib.suppress(ProcessLookupError, ChildProcessError):
                    os.kill(p, signal.SIGKILL)
                    os.waitpid(p, 0)
            for master, slave in consoles:
                os.close(master)
                os.close(slave)
            # as a normal end would: the next pair starts on an empty in-use file
            (first.dir / "INUSE.FLG").unlink(missing_ok=True)
    assert entries(first) == pairs


CFG_MULTI_NODE = 120


def test_multi_node_lets_every_node_in_and_keeps_the_lock_file(door):
    first = door(args=["/L"], files={"VADEVOZ.CFG": config(**{str(CFG_MULTI_NODE): 1})})
    wait_for_menu(first)
    with another_node(first, args=["/L"]) as second:
        wait_for_menu(second)
        assert NOTICE not in "".join(second.console.text())
        second.type("7")  # back to the BBS
        second.wait_for("Do You Really Want To Leave?")
        second.type("y")
        assert second.wait_exit() == 0
    # the second node's end leaves the file to the first, which still runs
    assert "INUSE.FLG" in first.files()
    assert first.running
    assert log_text(first).count("Sysop entered ZAV-Vote.  [Local]") == 2


def delete_on_another_node(caller, position, title):
    """The sysop deletes the booth at that position in a session on a second node."""
    with another_node(caller, args=["/L"]) as sysop:
        wait_for_menu(sysop)
        sysop.type("5")
        sysop.wait_for(lang_string(11))
        sysop.type("1")
        sysop.wait_for(lang_string(39))
        sysop.type(f"{position}\r")
        sysop.wait_for(f"Delete The Booth {title}?")
        sysop.type("y")
        sysop.wait_for(lang_string(73))


def multi_node_files(**more):
    return {
        "VADEVOZ.CFG": config(**{str(CFG_MULTI_NODE): 1, str(CFG_SYSOP_NAME): short_string(
            "Sam Sysop", 26), "88": 0, "102": 0}),
        "DOOR.SYS": DOOR_SYS, "VADEVOZ.USR": user_record("Sam Sysop"), **more}


def test_a_booth_deleted_on_another_node_takes_no_vote(door):
    files = {
        "VADEVOZ.CFG": config(**{str(CFG_MULTI_NODE): 1, str(CFG_SYSOP_NAME): short_string(
            "Sam Sysop", 26), "88": 0, "102": 0}),
        "DOOR.SYS": DOOR_SYS,
        "VADEVOZ.IDX": booth("Lunch", 1) + booth("Colours", 2),
        "VADEVOZ.ASR": answers("Pizza") + answers("Red"),
        "VADEVOZ.USR": user_record("Sam Sysop"),
    }
    caller = door(caller=True, files=files)
    wait_for_menu(caller, "caller")
    caller.type("1", side="caller")
    caller.wait_for("Lunch", side="caller")
    caller.key("enter", side="caller")
    caller.wait_for("Lunch?", side="caller")  # the voting screen of booth 1

    delete_on_another_node(caller, 1, "Lunch")
    before = caller.files()
    caller.key("enter", side="caller")
    caller.wait_for("That Booth Was Deleted On Another Node Meanwhile.", side="caller")
    caller.type(" ", side="caller")
    caller.wait_quiet()
    after = caller.files()
    for name in ("VADEVOZ.IDX", "VADEVOZ.ASR", "VADEVOZ.USR", "VADEVOZ.CMT"):
        assert after[name] == before[name], f"{name} changed"
    assert after["VADEVOZ.IDX"][1:8] == b"Colours"


def test_results_and_comment_follow_a_booth_moved_by_another_node(door):
    caller = door(caller=True, files=multi_node_files(**{
        "VADEVOZ.IDX": booth("Lunch", 1) + booth("Colours", 2) + booth("Pets", 3),
        "VADEVOZ.ASR": answers("Pizza") + answers("Red") + answers("Cat")}))
    wait_for_menu(caller, "caller")
    caller.type("1", side="caller")
    caller.wait_for("Colours", side="caller")
    caller.key("down", side="caller")
    caller.key("enter", side="caller")
    caller.wait_for("Colours?", side="caller")  # the voting screen of booth 2

    delete_on_another_node(caller, 1, "Lunch")  # Colours moves up to position 1
    s = caller.caller
    caller.key("enter", side="caller")
    caller.wait_until(lambda: "[Yes]" in s.row(21), what="the results")
    assert "Colours?" in s.row(3), "the results of the booth voted in"
    caller.type("y", side="caller")
    caller.wait_for(lang_string(54), side="caller")
    assert s.contains("Colours?")
    caller.type("y", side="caller")
    caller.wait_for(lang_string(45), side="caller")
    caller.type("mine\r\r", side="caller")
    caller.wait_for(lang_string(47), side="caller")
    caller.type("y", side="caller")
    wait_for_menu(caller, "caller")
    files = caller.files()
    assert files["VADEVOZ.IDX"][1:8] == b"Colours"
    cmt = files["VADEVOZ.CMT"]
    assert cmt[0] == 1 and cmt.endswith(b"Mine"), "the comment is on Colours, now booth 1"
    asr = files["VADEVOZ.ASR"]
    colours = files["VADEVOZ.IDX"][155]
    tallies = asr[(colours - 1) * ANSWER_SIZE + 1:(colours - 1) * ANSWER_SIZE + 3]
    assert sum(tallies) == 1, "the vote is Colours'"
