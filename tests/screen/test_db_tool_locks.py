"""zavvote-db beside the door: every run that could write takes the door as a session does, so a
session's change under way is never finished, dropped or cut short by the tool; a --repair that
fails takes its own change back."""

import datetime
import fcntl
import os
import shutil
import subprocess
import threading
import time

import pytest

import harness
from session_helpers import (ANSWER_SIZE, BOOTH_SIZE, CREATED, DOOR_SYS, answer_record,
                             booth_record, config, lang_string, log_text, user_record)

CFG_EXPIRY_DAYS = 64
CFG_CONFIRM_VOTE = 88


def tool(*args):
    return subprocess.run([str(harness.build_dir() / "zavvote-db"), *map(str, args)],
                          capture_output=True, timeout=60)


def today():
    return datetime.date.today().toordinal() + 1721425  # the day number of today


def v1_journal(ext, offset, data):
    """A journal of the first layout: one write step."""
    body = b"ZVJRNL1\0" + (1).to_bytes(4, "little") + b"\x01" + ext + \
        offset.to_bytes(8, "little") + len(data).to_bytes(4, "little") + data
    import zlib
    return body + zlib.crc32(body).to_bytes(4, "little")


def lunch_database(old_booth=False):
    """Lunch (created today); with old_booth, an old booth before it that expiry removes."""
    lunch = booth_record("Lunch", "What shall we eat?", creator="Sam Sysop", created=today(),
                         slot=1)
    lunch_answers = answer_record(["Pizza", "Soup", "Salad"], [4, 0, 1])
    if not old_booth:
        return {"VADEVOZ.IDX": lunch, "VADEVOZ.ASR": lunch_answers,
                "VADEVOZ.USR": user_record("Ann Lee", "", {1: 2}), "VADEVOZ.CMT": b""}
    old = booth_record("Old", "Who remembers?", creator="Sam Sysop", created=CREATED, slot=2)
    return {"VADEVOZ.IDX": old + lunch,
            "VADEVOZ.ASR": lunch_answers + answer_record(["Yes", "No"], [3, 4]),
            "VADEVOZ.USR": user_record("Ann Lee", "", {1: 1, 2: 2}), "VADEVOZ.CMT": b""}


def test_the_tool_leaves_the_journal_of_a_held_door_alone(tmp_path):
    d = tmp_path / "door"
    d.mkdir()
    for name, data in lunch_database().items():
        (d / name).write_bytes(data)
    (d / "VADEVOZ.JNL").write_bytes(v1_journal(b".ASR", 2, b"\x09"))
    (d / "VADEVOZ.IDX.NEW").write_bytes(b"a session's new index")
    (d / "INUSE.FLG").write_bytes(bytes(6))
    with open(d / "INUSE.FLG", "r+b") as held:
        fcntl.lockf(held, fcntl.LOCK_EX)  # a session in the door
        for args in (["--check"], [], ["--repair"]):
            r = tool(*args, d)
            assert (d / "VADEVOZ.JNL").exists() and (d / "VADEVOZ.IDX.NEW").exists(), args
            assert (d / "VADEVOZ.ASR").read_bytes()[2] == 0, args
        assert b"a session holds the door" in r.stderr
        assert r.returncode == 3  # the repair: door in use
        r = tool("--check", d)
        assert b"the files are read as they stand" in r.stderr
    # The door free: the change is finished, the left-over dropped, INUSE.FLG (not the tool's)
    # left where it was.
    r = tool("--check", d)
    assert b"an unfinished change was completed" in r.stderr, r.stderr
    assert r.returncode == 0, r.stdout
    assert not (d / "VADEVOZ.JNL").exists() and not (d / "VADEVOZ.IDX.NEW").exists()
    assert (d / "VADEVOZ.ASR").read_bytes()[2] == 9
    assert (d / "INUSE.FLG").exists()
    # An INUSE.FLG the tool made for its hold goes again.
    (d / "INUSE.FLG").unlink()
    assert tool("--check", d).returncode == 0
    assert not (d / "INUSE.FLG").exists()


def test_a_journal_of_other_files_is_refused_with_a_message(tmp_path):
    files = lunch_database()
    # A journal a killed repair left for a database of two booths (the second a copy that the
    # repair drops) ...
    other = tmp_path / "other"
    other.mkdir()
    for name, data in files.items():
        (other / name).write_bytes(data * 2)
    subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                    "inject=rename:signal=KILL:when=5",
                    str(harness.build_dir() / "zavvote-db"), "--repair", str(other)],
                   capture_output=True)
    assert (other / "VADEVOZ.JNL").exists()
    # ... put beside a database of three.
    d = tmp_path / "door"
    d.mkdir()
    for name, data in files.items():
        (d / name).write_bytes(data * 3)
    shutil.copy(other / "VADEVOZ.JNL", d / "VADEVOZ.JNL")
    before = {n: (d / n).read_bytes() for n in files}
    r = tool("--check", d)
    assert b"was written for other files" in r.stderr, r.stderr
    assert {n: (d / n).read_bytes() for n in files} == before
    assert (d / "VADEVOZ.JNL").exists()


def run_traced(door, strace_args):
    """A wrapper beside the door's link that runs it under strace with strace_args."""
    wrapper = door.dir / "zavvote-traced"
    wrapper.write_text("#!/bin/sh\nexec strace -f -qq -o /dev/null " + " ".join(strace_args) +
                       f' "{door.link}" "$@"\n')
    wrapper.chmod(0o755)
    return wrapper


def finish_auto_run(d):
    """Votes in the booth shown and answers every question after it until the door ends."""
    s = d.caller
    d.wait_for("What shall we eat?", side="caller", timeout=60)
    d.key("enter", side="caller")
    deadline = time.monotonic() + 60
    while d.proc.poll() is None:
        assert time.monotonic() < deadline, d._report()
        if "[Yes]" in s.row(21) or "[No ]" in s.row(21):
            d.key("esc", side="caller")
        elif lang_string(18) in s.row(22):
            d.type(" ", side="caller")
        time.sleep(0.2)
    return d.wait_exit()


def tools_in_a_loop(door_dir, stop, outputs):
    while not stop.is_set():
        for args in (["--check"], ["--repair"], []):
            outputs.append(tool(*args, door_dir))


def test_a_sessions_changes_stay_whole_while_tools_run_in_their_wide_windows(door):
    """The session's journal look and journal create are made slow (strace delays them), so
    that zavvote-db runs while the start-up expiry's new files wait for their journal and while
    the vote's journal is being made."""
    if shutil.which("strace") is None:
        pytest.skip("strace is not installed")
    files = {"VADEVOZ.CFG": config(**{str(CFG_EXPIRY_DAYS): 30, str(CFG_CONFIRM_VOTE): 0}),
             "DOOR.SYS": DOOR_SYS, **lunch_database(old_booth=True)}
    d = door(caller=True, args=["/A"], files=files, start=False)
    journal = d.dir / "VADEVOZ.JNL"
    d.link = run_traced(d, ["-P", str(journal), "-e", "trace=openat,newfstatat,statx,stat",
                                "-e", "inject=openat,newfstatat,statx,stat:delay_enter=700000"])
    stop, outputs = threading.Event(), []
    loop = threading.Thread(target=tools_in_a_loop, args=(d.dir, stop, outputs), daemon=True)
    d.start()
    loop.start()
    try:
        assert finish_auto_run(d) == 0
    finally:
        stop.set()
        loop.join(timeout=120)
    log = log_text(d)
    assert "Runtime" not in log, log
    assert any(b"a session holds the door" in o.stderr for o in outputs), "no tool overlapped"
    assert tool("--check", d.dir).returncode == 0
    idx, asr, usr = (d.read_file("VADEVOZ." + e) for e in ("IDX", "ASR", "USR"))
    # The old booth is gone from every file, and Mary's vote is in Lunch with her entry.
    assert len(idx) == BOOTH_SIZE and b"Lunch" in idx
    assert len(asr) == ANSWER_SIZE and sum(asr[1:4]) == 6
    assert idx[155] == 1
    mary = [usr[i:i + 171] for i in range(0, len(usr), 171) if b"Mary Jones" in usr[i:i + 31]]
    assert len(mary) == 1 and mary[0][62] in (1, 2, 3)
    ann = usr[:171]
    assert ann[62] == 2 and ann[63] == 0, "Ann's entries moved down with the deletion"
    assert not any(n.endswith(".NEW") or n.endswith(".JNL") for n in d.files())


def test_a_repair_failing_at_its_commit_leaves_the_originals_and_true_advice(tmp_path):
    if shutil.which("strace") is None:
        pytest.skip("strace is not installed")
    d = tmp_path / "door"
    d.mkdir()
    files = lunch_database(old_booth=True)
    files["VADEVOZ.IDX"] = files["VADEVOZ.IDX"][:BOOTH_SIZE + 155] + b"\x07" + \
        files["VADEVOZ.IDX"][BOOTH_SIZE + 156:]  # Lunch's answer slot points nowhere
    files["VADEVOZ.CMT"] = b"\x01\x02\x03"
    for name, data in files.items():
        (d / name).write_bytes(data)
    # The four backups are renamed into place first; the second rename of the commit fails.
    r = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=rename:error=EIO:when=6",
                        str(harness.build_dir() / "zavvote-db"), "--repair", str(d)],
                       capture_output=True)
    assert r.returncode == 5, r
    told = r.stderr.decode()
    assert "nothing was changed: the database is as it was before the repair" in told, told
    for name, data in files.items():
        assert (d / name).read_bytes() == data, name
    left = sorted(p.name for p in d.iterdir() if p.is_file())
    assert left == sorted(files), left
    # The advice holds: the next repair (nothing failing now) starts from the originals.
    r = tool("--repair", d)
    assert r.returncode == 0, r
    assert tool("--check", d).returncode == 0


@pytest.mark.slow
def test_tools_in_a_loop_beside_sessions_that_expire_and_vote(door):
    """Many rounds (ZAVVOTE_STRESS_ROUNDS, a few by default) of a session that starts with an
    expiry to do and votes, while --check and --repair run again and again beside it."""
    rounds = int(os.environ.get("ZAVVOTE_STRESS_ROUNDS", "6"))
    files = {"VADEVOZ.CFG": config(**{str(CFG_EXPIRY_DAYS): 30, str(CFG_CONFIRM_VOTE): 0}),
             "DOOR.SYS": DOOR_SYS, **lunch_database(old_booth=True)}
    overlapped = 0
    for n in range(rounds):
        d = door(caller=True, args=["/A"], files=files, start=False)
        stop, outputs = threading.Event(), []
        loops = [threading.Thread(target=tools_in_a_loop, args=(d.dir, stop, outputs), daemon=True)
                 for _ in range(2)]
        for t in loops:
            t.start()
        d.start()
        try:
            assert finish_auto_run(d) == 0, f"round {n}"
        finally:
            stop.set()
            for t in loops:
                t.join(timeout=120)
        log = log_text(d)
        assert "Runtime" not in log, f"round {n}: {log}"
        assert not any(b"Runtime" in o.stdout + o.stderr for o in outputs)
        overlapped += any(b"a session holds the door" in o.stderr for o in outputs)
        r = tool("--check", d.dir)
        assert r.returncode == 0, (n, r.stdout)
        # Every logged change is in the files: the expiry and the vote.
        assert lang_string(108).replace("%B", "Old").split()[0] in log
        idx, asr = d.read_file("VADEVOZ.IDX"), d.read_file("VADEVOZ.ASR")
        assert len(idx) == BOOTH_SIZE and b"Old" not in idx, f"round {n}"
        assert len(asr) == ANSWER_SIZE and sum(asr[1:4]) == 6, f"round {n}"
        d.close()
    assert overlapped > 0, "no tool ever ran beside a session"


def test_every_line_of_the_report_is_shown_with_control_bytes_spelled_out(tmp_path):
    d = tmp_path / "door"
    d.mkdir()
    files = lunch_database()
    # A title with a NUL and an escape in it, and a second booth whose answer slot is gone.
    idx = bytearray(files["VADEVOZ.IDX"])
    idx[1:4] = b"L\x00\x1b"
    files["VADEVOZ.IDX"] = bytes(idx) + booth_record("Gone\x00Too", "Where?", slot=5)
    for name, data in files.items():
        (d / name).write_bytes(data)
    shown = tool(d).stdout.decode()
    assert "L\\x00\\x1Bch" in shown, shown
    assert "\x00" not in shown and "\x1b" not in shown
    assert shown.rstrip().splitlines()[-1].startswith("  ")  # the problems follow the count
    r = tool("--repair", d)
    told = r.stdout.decode()
    assert r.returncode == 0, r
    assert '"Gone\\x00Too": its answer slot 5 does not exist; booth dropped' in told, told
    assert told.rstrip().endswith("Check: consistent"), told
    assert "Originals copied to " in told
