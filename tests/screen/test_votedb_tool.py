"""zavvote-db, the sysop's read-only view of a door directory's vote database."""

import glob
import os
import subprocess

import pytest

import session_helpers
from session_helpers import answer_record, booth_record, comment_record, user_record

DAY = 2451545  # 1 January 2000


def tool():
    build = os.environ.get("ZAVVOTE_BUILD_DIR")
    dirs = [build] if build else sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "..", "build*")))
    for d in dirs:
        path = os.path.join(d, "zavvote-db")
        if os.access(path, os.X_OK):
            return path
    pytest.skip("zavvote-db is not built")


def booth(title, slot):
    return booth_record(title, title + "?", creator="Sysop", created=DAY, slot=slot)


def answers(*texts):
    return answer_record(texts, [2] * len(texts))


def comment(booth_no, author, text):
    return comment_record(booth_no, author, text, written=DAY)


def write_db(d, idx, asr, usr, cmt):
    for ext, data in ((".IDX", idx), (".ASR", asr), (".USR", usr), (".CMT", cmt)):
        (d / ("VADEVOZ" + ext)).write_bytes(data)


def run(*args):
    return subprocess.run([tool(), *map(str, args)], capture_output=True, timeout=30)


def test_lists_a_sound_database(tmp_path):
    write_db(tmp_path, booth("Café", 1), answers("Tea", "Coffee"),
             user_record("John Smith", voted={1: 2}), comment(1, "John Smith", "Strong"))
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    r = run(tmp_path)
    out = r.stdout.decode("utf-8")
    assert r.returncode == 0, out
    assert "1. Café  (by Sysop, created 01-Jan-00, one vote per caller)" in out
    assert " 2. Coffee" in out and "answers (slot 1), 4 votes:" in out
    assert "1. John Smith\n     voted: 1=2" in out
    assert "booth 1, 01-Jan-00, John Smith: Strong" in out
    assert out.rstrip().endswith("Check: consistent")
    # It only reads.
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before


def damaged_db(d):
    # The last comment runs past the end with a booth number no comment has: damage, not an
    # append cut short (which the tool cuts off before it looks).
    write_db(d, booth("One", 3) + b"\x01\x02", answers("A"),
             user_record("John Smith"), comment(1, "X", "y") + comment(200, "X", "long")[:73])


def test_a_comment_cut_short_at_the_end_is_cut_off_before_the_check(tmp_path):
    whole = comment(1, "Ann", "first")
    write_db(tmp_path, booth("One", 1), answers("A", "B"), user_record("Ann"),
             whole + comment(1, "Bob", "second")[:-3])
    r = run("--check", tmp_path)
    assert r.returncode == 0, r.stdout
    assert b"unfinished comment of 74 bytes was cut off" in r.stderr
    assert (tmp_path / "VADEVOZ.CMT").read_bytes() == whole


def test_reports_damage_with_exit_status_1(tmp_path):
    damaged_db(tmp_path)
    r = run("--check", tmp_path)
    out = r.stdout.decode("utf-8")
    assert r.returncode == 1
    assert out.startswith("Check: 4 problems\n")
    for finding in (".IDX: length 160 is not a whole number of 158-byte records",
                    "booth 1: answer slot 3 is past the end of .ASR (1 records)",
                    ".ASR record 1: no booth owns it",
                    "comment 2 (offset 72): text length 4 runs past the end of the file"):
        assert finding in out


def test_other_base_name_and_bad_arguments(tmp_path):
    (tmp_path / "polls.idx").write_bytes(booth("Lower", 0))
    r = run("--base", "POLLS", tmp_path)
    assert r.returncode == 1 and b"booth 1: no answer slot" in r.stdout
    assert run(tmp_path).returncode == 2  # no VADEVOZ files there
    assert run("--bogus").returncode == 2


def test_fifo_in_place_of_a_record_file_is_reported_at_once(tmp_path):
    write_db(tmp_path, booth("One", 1), answers("A"), user_record("John Smith"), b"")
    (tmp_path / "VADEVOZ.CMT").unlink()
    os.mkfifo(tmp_path / "VADEVOZ.CMT")  # no writer: a plain open would wait for ever
    r = run("--check", tmp_path)
    assert r.returncode == 1
    assert f"{tmp_path}/VADEVOZ.CMT is a FIFO, not a regular file" in r.stdout.decode("utf-8")


def damaged_comments_db(d):
    """Booth 2's answer slot is past the end, and a damaged comment header sits between two
    sound comments: before a repair it hides the second one from every caller."""
    write_db(d, booth("Kept", 1) + booth("Lost", 3), answers("Tea", "Coffee"),
             user_record("Sysop Sam", voted={1: 1, 2: 1}),
             comment(1, "Ann", "first") + b"\x00\xff\x13damaged" + comment(1, "Bob", "second")
             + comment(2, "Cy", "on the lost booth"))


@pytest.mark.parametrize("damage", [damaged_db, damaged_comments_db],
                         ids=["inspector's fixture", "damaged comment header"])
def test_repair_leaves_a_consistent_database_the_door_opens(door, damage):
    d = door(args=["/L"], start=False, files={"VADEVOZ.CFG": session_helpers.config()})
    damage(d.dir)
    before = {p.name: p.read_bytes() for p in d.dir.glob("VADEVOZ.*")}
    r = run("--repair", d.dir)
    out = r.stdout.decode("utf-8")
    assert r.returncode == 0, (out, r.stderr)
    assert "Dropped or mended:\n" in out and out.endswith("Check: consistent\n")
    # The originals, byte for byte, in the backup directory the report names.
    backup = [p for p in d.dir.iterdir() if p.is_dir() and p.name.startswith("VADEVOZ-backup-")]
    assert len(backup) == 1 and f"Originals copied to {backup[0]}/" in out
    assert {p.name: p.read_bytes() for p in backup[0].iterdir()} == {
        n: b for n, b in before.items() if n[-4:] in (".IDX", ".ASR", ".USR", ".CMT")}
    check = run("--check", d.dir)
    assert check.returncode == 0 and check.stdout == b"Check: consistent\n"
    again = run("--repair", d.dir)
    assert again.returncode == 0 and b"nothing to repair" in again.stdout

    d.start()
    session_helpers.wait_for_menu(d)
    if damage is damaged_comments_db:
        listing = run(d.dir).stdout.decode("utf-8")
        assert "Booths: 1\n  1. Kept" in listing
        assert "Comments: 2\n  booth 1, 01-Jan-00, Ann: first\n  booth 1, 01-Jan-00, Bob: second" in listing
        assert "voted: 1=1\n" in listing
        for dropped in ('booth 2 "Lost": its answer slot 3 does not exist; booth dropped',
                        "comments: 10 damaged bytes at offset 76 dropped",
                        'comment 3 (offset 163) by "Cy": booth 2 was dropped; dropped',
                        'caller 1 "Sysop Sam": Voted entries of booths not kept cleared (2)'):
            assert f"  {dropped}\n" in out, out


def test_repair_refuses_while_a_session_holds_the_door(door):
    d = door(args=["/L"], start=False, files={"VADEVOZ.CFG": session_helpers.config()})
    damaged_db(d.dir)
    d.start()
    session_helpers.wait_for_menu(d)
    before = {p.name: p.read_bytes() for p in d.dir.iterdir() if p.is_file()}
    r = run("--repair", d.dir)
    assert r.returncode == 3
    assert b"a session holds the door" in r.stderr
    assert {p.name: p.read_bytes() for p in d.dir.iterdir() if p.is_file()} == before
    assert not [p for p in d.dir.iterdir() if p.is_dir()]


def db_bytes(d):
    return {ext: (d / ("VADEVOZ" + ext)).read_bytes() for ext in (".IDX", ".ASR", ".USR", ".CMT")}


def test_repair_killed_at_any_step_leaves_the_old_or_the_repaired_database(tmp_path):
    """SIGKILL at each write, sync, rename and removal of a repair in turn (the platform
    layer's crash-test hook); the next zavvote-db finishes or drops what was under way."""
    reference = tmp_path / "reference"
    reference.mkdir()
    damaged_comments_db(reference)
    original = db_bytes(reference)
    assert run("--repair", reference).returncode == 0
    repaired = db_bytes(reference)
    outcomes = set()
    step = 1
    while True:
        d = tmp_path / f"kill{step}"
        d.mkdir()
        damaged_comments_db(d)
        r = subprocess.run([tool(), "--repair", str(d)], capture_output=True, timeout=30,
                           env={**os.environ, "ZAVVOTE_KILL_AT": str(step)})
        if r.returncode == 0:
            break  # the repair ran past its last durable step
        assert r.returncode == -9, (step, r.stderr)
        check = run("--check", d)
        state = db_bytes(d)
        assert state in (original, repaired), f"killed at step {step}"
        assert check.returncode == (0 if state == repaired else 1)
        assert not list(d.glob("*.NEW")) and not list(d.glob("*.JNL"))
        outcomes.add("repaired" if state == repaired else "original")
        step += 1
    assert step > 10 and outcomes == {"original", "repaired"}
