#!/usr/bin/python3
"""Benchmark: the real door in multi-node mode, 8 caller nodes and a sysop node at once.

8 caller nodes and one sysop node share one door directory (MultiNode on). Each caller node
runs --rounds sessions one after another, each a new caller over the standard-input link in
an AutoVote run (/A), driving the screens as a caller would, with random pauses: in every booth
it is shown it votes (one-vote booths and 3-vote booths), now and then with an answer of its
own, and now and then writes a comment. At the same time a sysop session on the console of a
ninth door creates booths (one-vote and 3-vote, answers open) through main-menu item 3 and
deletes booths through the sysop menu. The scripts note every vote whose results they saw,
every comment whose "All Saved!" they saw, and every booth created and deleted.

Afterwards: the surviving booths are the ones expected; every tally of a surviving booth
equals the votes the scripts cast for that answer; every noted comment of a surviving booth is
in the comment file under the booth's position; every caller has one record and its Voted
entries match what it voted (the answer's number, which must name the answer it chose, or the
votes per caller); zavvote-db calls the database consistent. Prints the time from the Enter
that casts a vote to the results on the caller's screen (median, p99). Repeats --runs times.
"""

import argparse
import collections
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "screen"))
import harness  # noqa: E402
from session_helpers import (ANSWER_SIZE, ANSWERS_OPEN, BOOTH_SIZE, CFG_ALIASES,  # noqa: E402
                             CFG_SYSOP_NAME, COMMENT_HEADER_SIZE, DOOR_SYS, USER_SIZE,
                             answer_record, booth_record, config, lang_string, read_short_string,
                             short_string, wait_for_menu)
from test_create import CFG_ANONYMOUS, CFG_SEVERAL_VOTES, TITLE_LABEL  # noqa: E402
from test_nodes import CFG_MULTI_NODE  # noqa: E402
from test_vote import CFG_CONFIRM_VOTE  # noqa: E402

NODES = 8
MAX_BOOTHS = 6  # the sysop deletes one when there are more
TIMEOUT = 60
CFG_AUTOVOTE_MUST_MOVE, CFG_SEVERAL_ADDED, CFG_AUTOVOTE_LIMIT = 67, 92, 114
SYSOP = "Sam Sysop"

HELP_LINE = lang_string(83)
VOTES_LEFT = lang_string(44)
READ_COMMENTS = lang_string(56).split()[0]
ADD_LINE = lang_string(57)
GO_ON = lang_string(69)
OFFER_CREATE = lang_string(67)
OFFER_CREATE_SIDE = lang_string(68).split()[0]
CLOSING = lang_string(18)
MORE_COMMENTS = lang_string(51)
MAY_COMMENT = lang_string(54)
COMMENT_EDITOR = lang_string(45)
SAVE_COMMENT = lang_string(47)
ALL_SAVED = lang_string(34).strip()
DELETED = "That Booth Was Deleted On Another Node Meanwhile."


class Tally:
    """What the scripts of one run saw happen, shared by their threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.votes = collections.Counter()  # (booth title, answer text) -> votes
        self.voted = {}  # caller name -> {booth title: (several, [answer texts])}
        self.comments = []  # (booth title, text)
        self.created, self.deleted = [], []
        self.refused = 0  # votes and comments refused because the booth was deleted meanwhile
        self.times = []
        self.failures = []


def screen_text(s):
    return "\n".join(s.text())


def look(s):
    """The screen's text, its cursor and the voting screen's bar (a move changes only colours);
    the cell under the cursor left out, where a spinner turns while the door waits for a key."""
    rows = s.text()
    col, row = s.cursor
    if 1 <= row <= len(rows):
        rows[row - 1] = rows[row - 1][:col - 1] + rows[row - 1][col:]
    return "\n".join(rows) + repr((s.cursor, bar(s)))


def settled(s):
    """Waits until the screen has settled (the same twice 0.2 s apart): under load a
    half-drawn screen would be answered wrongly."""
    deadline = time.monotonic() + TIMEOUT
    first = look(s)
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = look(s)
        if now == first:
            return screen_text(s)
        first = now
    raise AssertionError("the screen never settled\n" + screen_text(s))


def press(d, s, key, typed=False, must=True):
    """Sends a key (or text) and waits for the screen to change (a second at most unless it
    must)."""
    before = look(s)
    if typed:
        d.type(key, side="caller")
    else:
        d.key(key, side="caller")
    try:
        d.wait_until(lambda: look(s) != before, timeout=TIMEOUT if must else 1,
                     what=f"an answer to {key!r}")
    except AssertionError:
        if must:
            raise


def bar(s):
    """(answer text, is the add line) under the voting screen's bar, or None."""
    for r in range(12, 21):
        for col, span in ((9, (7, 40)), (42, (41, 73))):
            if s.cell(col, r).bg != 0:
                text = s.row(r)[span[0]:span[1]].strip()
                return text, text == ADD_LINE
    return None


def side(s, row):
    """The side box beside the results (columns 1-16) on a row."""
    return s.row(row)[:16]


def bar_text(s, row):
    return s.row(row)[7:40].strip()


def votes_left(s):
    m = re.search(re.escape(VOTES_LEFT) + r" (\d+)", s.row(22))
    return int(m.group(1)) if m else None


def booth_title(s):
    for r in (6, 7):
        m = re.match(r"\s*Title\s*: (.+)", s.row(r))
        if m:
            return m.group(1).strip()
    raise AssertionError("no booth title on the voting screen\n" + screen_text(s))


def vote(d, s, name, rng):
    """Votes in the booth on the voting screen; returns (title, several, answers) of the votes
    cast, to be noted once the results show."""
    title = booth_title(s)
    several = votes_left(s) is not None
    want_add = rng.random() < 0.25
    chosen = []
    while True:
        left = votes_left(s) if several else 1
        under = bar(s)
        if under is None:
            raise AssertionError(f"{name}: no bar on the voting screen\n{screen_text(s)}")
        if under[1] and under[0] == bar_text(s, 12):
            want_add = True  # no answers (a booth deleted meanwhile): only the add line
        if under[1] != want_add and (want_add and ADD_LINE in screen_text(s) or under[1]):
            press(d, s, "down")  # on to the add line, or off it
            continue
        time.sleep(rng.random() * 0.02)
        if want_add and under[1]:
            text = f"Own {name[7:]}"  # one answer of its own per booth at most
            press(d, s, "enter")  # the field editor opens on the add line
            chosen.append(text)
            want_add = False
            keys = text + "\r"
        else:
            chosen.append(under[0])
            keys = "\r"
        start = time.monotonic()
        d.type(keys, side="caller")
        if left == 1:
            d.wait_until(lambda: "[Yes]" in s.row(21) or s.contains(DELETED), timeout=TIMEOUT,
                         what="the results")
            return title, several, chosen, time.monotonic() - start
        d.wait_until(lambda: votes_left(s) == left - 1, timeout=TIMEOUT, what="the votes left")
        if rng.random() < 0.5:
            press(d, s, "down", must=False)  # spreads the votes (a lone answer stays)


def write_comment(d, s, name, title, rng):
    """From the thread's offer to comment: writes one; returns its text when it was saved."""
    text = f"Note of {name} on {title}"
    d.type("y", side="caller")
    d.wait_for(COMMENT_EDITOR, side="caller", timeout=TIMEOUT)
    time.sleep(rng.random() * 0.02)
    d.type(text + "\r\r", side="caller")
    d.wait_for(SAVE_COMMENT, side="caller", timeout=TIMEOUT)
    d.type("y", side="caller")
    d.wait_until(lambda: s.contains(ALL_SAVED) or s.contains(DELETED), timeout=TIMEOUT,
                 what="the comment saved")
    return text if s.contains(ALL_SAVED) else None


def caller_session(link, node_dir, name, seen, rng):
    """One new caller's AutoVote run on a node; notes what it did in `seen`."""
    (node_dir / "DOOR.SYS").write_bytes(DOOR_SYS.replace("MARY JONES", name).encode("cp437"))
    d = harness.Door(link, caller=True, args=["/A"], shipped=False, cwd=node_dir)
    mine = {}
    with seen.lock:
        seen.voted[name] = mine
    try:
        d.start()
        s = d.caller
        pending = None  # votes cast, waiting for their results
        commented = None  # the booth whose thread is up
        stuck = time.monotonic() + TIMEOUT
        while d.running:
            text = settled(s)
            time.sleep(rng.random() * 0.02)
            if DELETED in text:
                if pending:
                    with seen.lock:
                        seen.refused += 1
                pending = commented = None
                press(d, s, " ", typed=True)
            elif HELP_LINE in s.row(21) and not any(
                    t in s.row(22) for t in (GO_ON, OFFER_CREATE, CLOSING)):
                *pending, took = vote(d, s, name, rng)
                if "[Yes]" in s.row(21):
                    with seen.lock:
                        seen.times.append(took)
            elif "[Yes]" in side(s, 21) and READ_COMMENTS in side(s, 18) + side(s, 19):
                if pending:  # the results of the votes just cast
                    title, several, chosen = pending
                    with seen.lock:
                        mine[title] = (several, chosen)
                        for a in chosen:
                            seen.votes[title, a] += 1
                    commented, pending = title, None
                if rng.random() < 0.4:
                    press(d, s, "y", typed=True)  # to the thread, to comment
                else:
                    press(d, s, "esc")
            elif MORE_COMMENTS in text:
                press(d, s, " ", typed=True)
            elif MAY_COMMENT in text and commented:
                saved = write_comment(d, s, name, commented, rng)
                with seen.lock:
                    if saved:
                        seen.comments.append((commented, saved))
                    else:
                        seen.refused += 1
                commented = None
            elif GO_ON in text or ("[Yes]" in side(s, 21) and GO_ON.split()[0] in side(s, 18)):
                press(d, s, "enter")
            elif OFFER_CREATE in text or ("[No ]" in side(s, 21)
                                         and OFFER_CREATE_SIDE in side(s, 18)):
                press(d, s, "esc")  # no new booth
            elif CLOSING in text or "Press Any" in side(s, 18) + side(s, 19):
                d.type(" ", side="caller")
                d.wait_until(lambda: not d.running or screen_text(s) != text, timeout=TIMEOUT,
                             what="the end")
            elif time.monotonic() > stuck:
                raise AssertionError(f"{name}: a screen the script does not know\n{text}")
            else:
                continue  # still drawing, or starting
            stuck = time.monotonic() + TIMEOUT
        if d.wait_exit() != 0:
            raise AssertionError(f"{name}: exit code {d.proc.returncode}")
    except AssertionError:
        # What the caller saw, kept with the run's files for a look afterwards.
        (node_dir / f"{name.replace(' ', '-')}.caller").write_bytes(d.caller_bytes)
        raise
    finally:
        d.close()


def sysop_session(link, seen, stop, rng):
    """The sysop on the console of one more node: creates booths and deletes some while the
    callers run."""
    d = harness.Door(link, args=["/L"], shipped=False)
    try:
        d.start()
        wait_for_menu(d)
        k = 0
        while not stop.is_set():
            k += 1
            title, several = f"Sysop {k}", k % 2 == 0
            d.type("3")
            d.wait_for(TITLE_LABEL, timeout=TIMEOUT)
            for text, nxt in [(title, "Question :"), (f"Question {k}?", "Answer #01"),
                              ("Red", "Answer #02"), ("Green", "Answer #03"),
                              ("Blue", "Answer #04"), ("", lang_string(30))]:
                d.type(text + "\r")
                d.wait_for(nxt, timeout=TIMEOUT)
            d.type("y")  # answers open
            d.wait_for(lang_string(31), timeout=TIMEOUT)
            d.type("y")
            d.wait_for(lang_string(96)[:30], timeout=TIMEOUT)
            if several:
                d.type("y")
                d.wait_for(lang_string(43), timeout=TIMEOUT)
                d.type("3")
            else:
                d.type("n")
            wait_for_menu(d)
            with seen.lock:
                seen.created.append(title)
            time.sleep(rng.random())
            titles = booths(link / "VADEVOZ.IDX")
            if len(titles) > MAX_BOOTHS:
                n = rng.randrange(len(titles))
                d.type("5")
                d.wait_for(lang_string(11), timeout=TIMEOUT)
                d.type("1")
                d.wait_for(lang_string(39), timeout=TIMEOUT)
                d.type(f"{n + 1}\r")
                d.wait_for(f"Delete The Booth {titles[n][0]}?", timeout=TIMEOUT)
                d.type("y")
                d.wait_for(lang_string(73), timeout=TIMEOUT)
                with seen.lock:
                    seen.deleted.append(titles[n][0])
                d.type(" ")
                d.wait_for(lang_string(12), timeout=TIMEOUT)
                d.key("esc")
                wait_for_menu(d)
            time.sleep(rng.random())
        d.type("7")
        d.wait_for("Do You Really Want To Leave?", timeout=TIMEOUT)
        d.type("y")
        if d.wait_exit(timeout=TIMEOUT) != 0:
            raise AssertionError("sysop: exit code")
    except AssertionError as e:
        seen.failures.append("sysop: " + str(e)[:3000])
    finally:
        d.close()


def booths(idx_path):
    """(title, question, answer slot, votes per caller) of every booth in an index file."""
    idx = idx_path.read_bytes()
    return [(read_short_string(r, 0), read_short_string(r, 21), r[155], r[156])
            for r in (idx[i:i + BOOTH_SIZE] for i in range(0, len(idx), BOOTH_SIZE))]


def check(door_dir, seen, binary_dir):
    """Compares the files with what the scripts saw; returns the problems found."""
    problems = []
    index = booths(door_dir / "VADEVOZ.IDX")
    asr = (door_dir / "VADEVOZ.ASR").read_bytes()
    titles = [b[0] for b in index]
    expected = ([f"Booth {n}" for n in range(1, 5)] + seen.created)
    expected = [t for t in expected if t not in seen.deleted]
    if sorted(titles) != sorted(expected):
        problems.append(f"booths {titles}, expected {expected}")
    answers = {}
    for title, _, slot, _ in index:
        rec = asr[(slot - 1) * ANSWER_SIZE:slot * ANSWER_SIZE]
        texts = [read_short_string(rec, 19 + 31 * k) for k in range(rec[0])]
        answers[title] = texts
        for k, text in enumerate(texts):
            if rec[1 + k] != seen.votes[title, text]:
                problems.append(f"{title}/{text}: tally {rec[1 + k]}, "
                                f"{seen.votes[title, text]} votes cast")
        lost = [a for (t, a) in seen.votes if t == title and a not in texts]
        if lost:
            problems.append(f"{title}: answers voted for but missing: {lost}")

    usr = (door_dir / "VADEVOZ.USR").read_bytes()
    records = {}
    for i in range(0, len(usr), USER_SIZE):
        name = read_short_string(usr[i:i + USER_SIZE], 0).upper()
        if name in records:
            problems.append(f"two records for {name}")
        records[name] = usr[i:i + USER_SIZE]
    for name, mine in seen.voted.items():
        rec = records.get(name.upper())
        if rec is None:
            problems.append(f"no record for {name}")
            continue
        for p, (title, _, _, per_caller) in enumerate(index):
            v = rec[62 + p]
            if title not in mine:
                if v != 0:
                    problems.append(f"{name}: Voted {v} in {title}, where it did not vote")
                continue
            several, chosen = mine[title]
            ok = (v == per_caller if several
                  else 1 <= v <= len(answers[title]) and answers[title][v - 1] == chosen[0])
            if not ok:
                problems.append(f"{name}: Voted {v} in {title}, voted {chosen}")

    cmt = (door_dir / "VADEVOZ.CMT").read_bytes()
    stored, at = set(), 0
    while at + COMMENT_HEADER_SIZE <= len(cmt):
        length = struct.unpack_from("<H", cmt, at + 68)[0]
        text = cmt[at + COMMENT_HEADER_SIZE:at + COMMENT_HEADER_SIZE + length].decode("cp437")
        stored.add((cmt[at], text))
        at += COMMENT_HEADER_SIZE + length
    for title, text in seen.comments:
        if title in titles and (titles.index(title) + 1, text) not in stored:
            problems.append(f"comment lost: {text!r}")

    result = subprocess.run([str(binary_dir.parent / "zavvote-db"), "--check", str(door_dir)],
                            capture_output=True)
    if result.returncode != 0:
        problems.append(result.stdout.decode(errors="replace"))
    return problems


def one_run(rounds, binary_dir):
    root = Path(tempfile.mkdtemp(prefix="zv-doors-"))
    seen, stop = Tally(), threading.Event()
    try:
        door_dir = root / "door"
        door_dir.mkdir()
        (door_dir / "zavvote").symlink_to(binary_dir / "zavvote")
        (door_dir / "ENGLISH.VDL").write_bytes((binary_dir / "ENGLISH.VDL").read_bytes())
        (door_dir / "VADEVOZ.CFG").write_bytes(config(**{
            str(CFG_MULTI_NODE): 1, str(CFG_CONFIRM_VOTE): 0, str(CFG_ALIASES): 0,
            str(CFG_ANONYMOUS): 0, str(CFG_SEVERAL_VOTES): 1, str(CFG_AUTOVOTE_MUST_MOVE): 0,
            str(CFG_SEVERAL_ADDED): 0, str(CFG_AUTOVOTE_LIMIT): 0,
            str(CFG_SYSOP_NAME): short_string(SYSOP, 26)}))
        # Two one-vote booths and two 3-vote booths, answers open.
        (door_dir / "VADEVOZ.IDX").write_bytes(b"".join(
            booth_record(f"Booth {n}", f"Question {n}?", creator=SYSOP, options=ANSWERS_OPEN,
                         slot=n, votes=1 if n <= 2 else 3) for n in range(1, 5)))
        (door_dir / "VADEVOZ.ASR").write_bytes(answer_record(["Yes", "No", "Maybe"]) * 4)

        def node(n):
            rng = random.Random()
            node_dir = root / f"node{n}"
            node_dir.mkdir()
            link = root / f"node{n}-door"  # each door process keeps a stderr file of its own
            link.symlink_to(door_dir, target_is_directory=True)
            for r in range(rounds):
                try:
                    caller_session(link, node_dir, f"CALLER {n} {r}", seen, rng)
                except AssertionError as e:
                    seen.failures.append(str(e)[:3000])

        sysop_link = root / "sysop-door"
        sysop_link.symlink_to(door_dir, target_is_directory=True)
        sysop = threading.Thread(target=sysop_session,
                                 args=(sysop_link, seen, stop, random.Random()))
        sysop.start()
        threads = [threading.Thread(target=node, args=(n,)) for n in range(1, NODES + 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        stop.set()
        sysop.join()
        if not seen.failures:
            seen.failures += check(door_dir, seen, binary_dir)
        if seen.failures:
            seen.failures.append(f"files kept in {root}")
        return seen
    finally:
        if not seen.failures:
            shutil.rmtree(root)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    build = harness.build_dir()
    if build is None:
        print("no build: set ZAVVOTE_BUILD_DIR")
        return 1
    all_times, bad = [], 0
    totals = collections.Counter()
    for run in range(1, args.runs + 1):
        seen = one_run(args.rounds, build / "door")
        all_times += seen.times
        bad += bool(seen.failures)
        counts = {"votes": sum(seen.votes.values()), "comments": len(seen.comments),
                  "booths created": len(seen.created), "deleted": len(seen.deleted),
                  "refused (booth deleted meanwhile)": seen.refused}
        totals.update(counts)
        print(f"run {run:2d}: " + ", ".join(f"{v} {k}" for k, v in counts.items())
              + f": {'consistent, nothing lost' if not seen.failures else 'PROBLEMS'}",
              flush=True)
        for f in seen.failures[:5]:
            print("    " + f.replace("\n", "\n    "))
    print("all runs: " + ", ".join(f"{v} {k}" for k, v in totals.items()))
    if all_times:
        all_times.sort()
        p99 = all_times[min(len(all_times) - 1, int(0.99 * len(all_times)))]
        print(f"vote to results on the caller's screen ({len(all_times)} visits ending in a "
              f"vote): median {statistics.median(all_times) * 1000:.1f} ms, "
              f"p99 {p99 * 1000:.1f} ms")
    print(f"{bad} of {args.runs} runs with problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
