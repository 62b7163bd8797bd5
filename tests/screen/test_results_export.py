"""zavvote-db results: the poll results outside the door, in six formats, from one small
fixture database (results_fixture.py) compared byte for byte with golden files, read back as a
program would, and set against the door's own results screen.

ZV_UPDATE_GOLDEN=1 rewrites the golden files from the tool's output (read them before
committing)."""

import csv
import io
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest

import results_fixture
from session_helpers import (CFG_SYSOP_LEVEL, DOOR_SYS, answer_record, booth_record, config,
                             lang_string, wait_for_menu)
from test_votedb_tool import tool

GOLDEN = Path(__file__).resolve().parent / "golden"
FORMATS = {"ansi": "results.ans", "text": "results.txt", "utf8": "results.utf8.txt",
           "csv": "results.csv", "json": "results.json", "html": "results.html"}
SGR = re.compile(rb"\x1b\[[0-9;]*m")


# The web page's "Generated at" time, fixed so that the page can be compared byte for byte.
FIXED_TIME = {"SOURCE_DATE_EPOCH": "1796904000"}  # 2026-12-10 12:00 UTC


def run(*args, check=None):
    r = subprocess.run([tool(), "results", *map(str, args)], capture_output=True, timeout=30,
                       env=dict(os.environ, **FIXED_TIME))
    if check is not None:
        assert r.returncode == check, r.stderr.decode()
    return r


@pytest.fixture
def door_dir(tmp_path):
    d = tmp_path / "door"
    results_fixture.write(d)
    return d


def snapshot(d):
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in d.iterdir()}


@pytest.mark.parametrize("fmt", FORMATS)
def test_each_format_matches_its_golden_file(door_dir, fmt):
    before = snapshot(door_dir)
    out = run("--format", fmt, door_dir, check=0).stdout
    golden = GOLDEN / FORMATS[fmt]
    if os.environ.get("ZV_UPDATE_GOLDEN"):
        golden.write_bytes(out)
    assert out == golden.read_bytes()
    # The anonymous booth's creator appears in no format.
    assert results_fixture.SECRET_CREATOR.encode() not in out
    # Only read: the door directory is as it was, nothing added.
    assert snapshot(door_dir) == before


def visible_lines(ansi):
    return SGR.sub(b"", ansi).split(b"\r\n")


def blocks_of(lines):
    """The heading and each booth's block: runs of lines between empty ones."""
    return [block.split(b"\r\n") for block in b"\r\n".join(lines).strip(b"\r\n").split(b"\r\n\r\n")]


def test_bulletin_fits_a_bbs_screen_and_text_is_plain_ascii(door_dir):
    ansi = run("--format", "ansi", door_dir, check=0).stdout
    lines = visible_lines(ansi)
    assert max(len(line) for line in lines) <= 79
    assert b"\n" not in b"".join(lines) and b"\x1b" not in SGR.sub(b"", ansi)
    # Blocks are separated by an empty line; each fits a 25-row screen with its separator.
    blocks = blocks_of(lines)
    assert len(blocks) == 1 + len(results_fixture.BOOTHS)
    assert all(len(block) + 1 <= 25 for block in blocks)
    # CP437 bytes: é is 0x82, ñ 0xA4, the leader's bar 0xCD, the frame 0xC4.
    assert "Mañana Café".encode("cp437") in ansi and b"\xcd" * 25 in ansi

    text = run("--format", "text", door_dir, check=0).stdout
    assert all(b < 128 for b in text)
    assert b"Manana Cafe" in text and b"=" * 25 in text
    utf8 = run("--format", "utf8", door_dir, check=0).stdout.decode("utf-8")
    assert "Mañana Café" in utf8 and "═" * 25 in utf8
    assert [len(line) for line in utf8.splitlines()] == [
        len(line) for line in text.decode("ascii").splitlines()]


def test_an_eighteen_answer_booth_with_long_texts_stays_in_its_block(tmp_path):
    d = tmp_path / "door"
    results_fixture.write(d)
    idx = booth_record("T" * 20, "Q" * 48, "R" * 48, "C" * 30, created=2460000, slot=1, votes=6)
    asr = answer_record([chr(65 + k) * 30 for k in range(18)], [255] * 18)
    (d / "VADEVOZ.IDX").write_bytes(idx)
    (d / "VADEVOZ.ASR").write_bytes(asr)
    (d / "VADEVOZ.USR").write_bytes(b"")
    lines = visible_lines(run("--format", "ansi", d, check=0).stdout)
    assert max(len(line) for line in lines) == 78
    block = blocks_of(lines)[1]
    assert len(block) == 23  # title, 2 question lines, rule, 18 answers, summary
    assert block[-1].startswith(b"\xc0\xc4\xb4 4590 votes, up to 6 per caller, by " + b"C" * 30)


def screen_rows(d, booth_count):
    """Every answer row of the door's results screen, booth by booth, as (tally, answer,
    per cent, bar length, leader)."""
    s = d.caller
    shown = {}
    d.type("4", side="caller")
    for n in range(1, booth_count + 1):
        d.wait_for(lang_string(41), side="caller")
        if n > 1:
            d.key("down", side="caller")
        d.key("enter", side="caller")
        d.wait_until(lambda: "[Yes]" in s.row(21), what="the results")
        d.wait_quiet()
        rows = []
        for r in range(4, 22):
            m = re.match(r"│>?\s*(\d+) (.*?)\s*(\d+)% ([═─]*)\s*│$", s.row(r)[17:78])
            if m and not m.group(2).startswith("..."):
                rows.append((int(m.group(1)), m.group(2), int(m.group(3)), len(m.group(4)),
                             m.group(4).startswith("═")))
        shown[n] = rows
        d.key("esc", side="caller")
    return shown


def test_csv_and_json_read_back_with_the_figures_of_the_results_screen(door, door_dir):
    fixture = results_fixture.files(config(**{str(CFG_SYSOP_LEVEL): b"\x32\x00"}))
    d = door(caller=True, files={"DOOR.SYS": DOOR_SYS, **fixture})
    wait_for_menu(d, "caller")
    shown = screen_rows(d, len(results_fixture.BOOTHS))

    rows = list(csv.DictReader(io.StringIO(
        run("--format", "csv", door_dir, check=0).stdout.decode("utf-8"), newline="")))
    doc = json.loads(run("--format", "json", door_dir, check=0).stdout)
    bulletin = run("--format", "utf8", door_dir, check=0).stdout.decode("utf-8")
    assert doc["bbs"] == results_fixture.BBS_NAME
    assert [b["booth"] for b in doc["booths"]] == [1, 2, 3]
    for booth in doc["booths"]:
        n = booth["booth"]
        title, (q1, q2), creator, options, votes, _, answers = results_fixture.BOOTHS[n - 1]
        assert booth["title"] == title
        assert booth["question"] == (q1 + " " + q2 if q2 else q1)
        assert booth["creator"] == ("" if options & results_fixture.ANONYMOUS else creator)
        assert booth["votes_per_caller"] == max(votes, 1)
        assert booth["vote_sum"] == sum(t for _, t in answers)
        mine = [r for r in rows if int(r["booth"]) == n]
        screen = shown[n]
        assert len(booth["answers"]) == len(mine) == len(screen) == len(answers)
        for a, r, (tally, text, percent, bar, leader) in zip(booth["answers"], mine, screen):
            assert (a["tally"], a["text"], a["percent"], a["leader"]) == (
                tally, text, percent, leader and bar > 0)
            assert (int(r["tally"]), r["answer_text"], int(r["percent"]),
                    r["leader"] == "1") == (tally, text, percent, leader and bar > 0)
            assert (r["title"], r["creator"], int(r["vote_sum"])) == (
                booth["title"], booth["creator"], booth["vote_sum"])
            # The bulletin's bar is the screen's bar, character for character.
            line = next(line for line in bulletin.splitlines()
                        if re.search(r"│\s+%d %s\s+%d%% " % (tally, re.escape(text), percent),
                                     line))
            assert line.count("═" if leader else "─") == bar


def test_choosing_and_ordering_booths(door_dir):
    def booths(*args):
        return [b["booth"] for b in json.loads(run("--format", "json", *args, door_dir,
                                                    check=0).stdout)["booths"]]

    assert booths("--booth", "3", "--booth", "1", "--booth", "3") == [1, 3]
    assert booths("--newest-first") == [3, 2, 1]
    assert booths("--newest-first", "--booth", "1", "--booth", "2") == [2, 1]
    for bad in (["--booth", "4"], ["--booth", "0"], ["--booth", "x"], ["--format", "pdf"],
                ["--output"], ["--bogus"], [door_dir, door_dir]):
        r = run(door_dir, *bad)
        assert r.returncode == 2 and r.stderr and not r.stdout, bad
    r = run("--format", "csv", door_dir.parent)  # no database there
    assert r.returncode == 2 and b"no VADEVOZ.IDX" in r.stderr


def test_lower_case_names_and_a_missing_configuration(door_dir):
    for p in list(door_dir.iterdir()):
        p.rename(p.with_name(p.name.lower()))
    (door_dir / "vadevoz.cfg").unlink()
    r = run("--format", "html", door_dir, check=0)
    assert b"no usable VADEVOZ.CFG" in r.stderr
    assert b"<title>Poll Results</title>" in r.stdout and b"Favourite Snacks" in r.stdout


def test_a_damaged_database_exports_what_is_sound(door_dir, tmp_path):
    idx = (door_dir / "VADEVOZ.IDX").read_bytes()
    # Booth 2 points past the end of the answers; half a record trails the index.
    broken = idx[:158 + 155] + bytes([9]) + idx[158 + 156:] + b"\x01\x02"
    (door_dir / "VADEVOZ.IDX").write_bytes(broken)
    out = tmp_path / "out.json"
    r = run("--format", "json", "--output", out, door_dir)
    assert r.returncode == 1
    err = r.stderr.decode()
    assert "answer slot 9 is past the end of .ASR" in err
    assert "booth 2 (Favourite Snacks) left out" in err
    assert ".IDX: length 476 is not a whole number" in err
    assert [b["booth"] for b in json.loads(out.read_bytes())["booths"]] == [1, 3]


def test_output_file_is_replaced_whole_and_never_in_the_door_directory(door_dir, tmp_path):
    out = tmp_path / "www" / "polls.html"
    out.parent.mkdir()
    out.write_text("old page")
    out.chmod(0o644)
    run("--format", "html", "--output", out, door_dir, check=0)
    assert out.read_bytes() == (GOLDEN / "results.html").read_bytes()
    assert oct(out.stat().st_mode & 0o777) == "0o644"
    assert sorted(p.name for p in out.parent.iterdir()) == ["polls.html"]

    before = snapshot(door_dir)
    r = run("--format", "ansi", "--output", door_dir / "BULLETIN.ANS", door_dir)
    assert r.returncode == 2 and b"door directory" in r.stderr
    assert snapshot(door_dir) == before
    r = run("--output", tmp_path / "missing" / "x.txt", door_dir)
    assert r.returncode == 2 and b"File not found" in r.stderr


@pytest.mark.parametrize("call", ["write", "fsync", "rename"])
def test_a_kill_mid_export_leaves_the_previous_output(door_dir, tmp_path, call):
    strace = shutil.which("strace")
    if strace is None:
        pytest.skip("strace is not installed")
    out = tmp_path / "bulletin.ans"
    out.write_bytes(b"yesterday's bulletin")
    r = subprocess.run([strace, "-f", "-qq", "-o", "/dev/null", "-e", f"trace={call}",
                        "-e", f"inject={call}:signal=SIGKILL:when=1",
                        tool(), "results", "--format", "ansi", "--output", str(out),
                        str(door_dir)], capture_output=True, timeout=60)
    assert r.returncode in (-signal.SIGKILL, 128 + signal.SIGKILL), r
    assert out.read_bytes() == b"yesterday's bulletin"


def test_the_web_page_in_a_headless_browser(door_dir, tmp_path):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        pytest.skip("chromium is not installed")
    page = tmp_path / "results.html"
    run("--format", "html", "--output", page, door_dir, check=0)
    assert b"<script" not in page.read_bytes() and b"src=" not in page.read_bytes()
    shot = tmp_path / "phone.png"
    with tempfile.TemporaryDirectory() as profile:
        base = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                f"--user-data-dir={profile}", "--window-size=412,1400"]
        dom = subprocess.run(base + ["--dump-dom", page.as_uri()], capture_output=True,
                             timeout=120).stdout.decode()
        subprocess.run(base + [f"--screenshot={shot}", page.as_uri()], capture_output=True,
                       timeout=120)
    assert "<title>Poll Results - Café BBS</title>" in dom
    assert dom.count('class="bar"') == 6 and dom.count('<tr class="lead">') == 3
    png = shot.read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">I", png[16:20])[0] == 412


@pytest.mark.parametrize("frame, border", [(1, "#5555ff"), (9, "#5555ff"), (17, "#5555ff"),
                                           (0, "#555555"), (4, "#ff5555")])
def test_the_web_page_says_when_it_was_made_and_draws_a_visible_frame(door_dir, frame, border):
    cfg = bytearray((door_dir / "VADEVOZ.CFG").read_bytes())
    cfg[74] = frame  # ColourFrame; the shipped 1 is dark blue, all but black on the page
    (door_dir / "VADEVOZ.CFG").write_bytes(bytes(cfg))
    page = run("--format", "html", door_dir, check=0).stdout.decode()
    assert f"section{{border:2px solid {border};" in page
    assert ('<p class="made">Generated at <time datetime="2026-12-10T12:00:00+00:00">'
            '2026-12-10 12:00 +00:00</time></p>') in page
    # Without a fixed time it is the time of the run.
    r = subprocess.run([tool(), "results", "--format", "html", str(door_dir)],
                       capture_output=True, timeout=30,
                       env={k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"})
    made = re.search(rb'<time datetime="([0-9T:+-]+)">', r.stdout).group(1).decode()
    assert made[:10] == time.strftime("%Y-%m-%d") or made[:10] == \
        time.strftime("%Y-%m-%d", time.localtime(time.time() - 60))
    # Both lines of a question are one sentence the browser wraps, not two forced lines.
    assert ('<p class="q">Which snacks should the next meet-up of the Café BBS users find on '
            'the table when they arrive?</p>') in page
    assert "<br>" not in page


def test_a_change_under_way_is_waited_for(door_dir):
    # A session is between the steps of a change: its journal is on disk, the answers not yet
    # written. The export waits for the change to end and shows its result.
    journal = door_dir / "VADEVOZ.JNL"
    journal.write_bytes(b"a change under way")
    asr = bytearray((door_dir / "VADEVOZ.ASR").read_bytes())
    asr[1 + 2] += 5  # booth 1, answer 3 ("Park") gets five votes

    def finish():
        (door_dir / "VADEVOZ.ASR").write_bytes(bytes(asr))
        journal.unlink()

    timer = threading.Timer(0.5, finish)
    start = time.monotonic()
    timer.start()
    try:
        r = run("--format", "json", door_dir, check=0)
    finally:
        timer.join()
    assert time.monotonic() - start >= 0.5
    park = json.loads(r.stdout)["booths"][0]["answers"][2]
    assert (park["text"], park["tally"]) == ("Park", 5)


def test_a_change_left_unfinished_is_exported_as_it_stands_and_said(door_dir):
    # A journal that nobody finishes (the session was killed): the export does not hang.
    (door_dir / "VADEVOZ.JNL").write_bytes(b"left by a killed session")
    r = run("--format", "csv", door_dir, check=1)
    assert b"VADEVOZ.JNL" in r.stderr and b"unfinished" in r.stderr
    assert len(list(csv.reader(io.StringIO(r.stdout.decode())))) == 1 + 3 + 4 + 2
