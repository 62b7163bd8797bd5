#!/usr/bin/python3
"""Benchmark: the real door in multi-node mode, 8 door processes at once.

8 nodes share one door directory (MultiNode on). Each node runs --rounds sessions one after
another, each a new caller over the standard-input link in an AutoVote run (/A) that votes in
every booth it is shown (the door picks the answer); all 8 nodes run at the same time, with
random pauses before each key. Afterwards every caller has a record of its own with an entry
for every booth, every booth's tallies add up to the callers who voted in it, and zavvote-db
calls the database consistent. Prints the time from the Enter that casts a vote to the
results on the caller's screen (median, p99). Repeats --runs times.

The sysop's creations and deletions at the same time, comments and several-vote booths are
stressed at the database layer by votedb_multinode_stress.cpp.
"""

import argparse
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "screen"))
import harness  # noqa: E402
from session_helpers import DOOR_SYS, config, lang_string  # noqa: E402
from test_vote import ANSWER_SIZE, USER_SIZE, answers, booth  # noqa: E402

NODES = 8
BOOTHS = 4
GO_ON = lang_string(69).split()[0]
CLOSING = lang_string(18)


def session(door_dir, node_dir, name, times, rng):
    node_dir.mkdir(exist_ok=True)
    (node_dir / "DOOR.SYS").write_bytes(DOOR_SYS.replace("MARY JONES", name).encode("cp437"))
    link = node_dir.parent / f"{node_dir.name}-door"
    if not link.exists():
        link.symlink_to(door_dir, target_is_directory=True)
    d = harness.Door(link, caller=True, args=["/A"], shipped=False, cwd=node_dir)
    try:
        d.start()
        s = d.caller
        stuck = time.monotonic() + 30
        while d.running:
            d.wait_quiet(quiet=0.1, timeout=30)
            time.sleep(rng.random() * 0.02)
            if "? = Help" in s.row(21):
                start = time.monotonic()
                d.key("enter", side="caller")
                d.wait_until(lambda: "[Yes]" in s.row(21), timeout=30, what="the results")
                times.append(time.monotonic() - start)
            elif "[Yes]" in s.row(21) and GO_ON in s.row(18):
                d.key("enter", side="caller")
            elif "[Yes]" in s.row(21):
                d.key("esc", side="caller")  # no comments
            elif "[No ]" in s.row(21):
                d.key("enter", side="caller")  # no new booth
            elif CLOSING in s.row(22):
                d.type(" ", side="caller")
            elif time.monotonic() > stuck:
                raise AssertionError(f"{name} stuck\n{d._report()}")
            else:
                continue
            stuck = time.monotonic() + 30
        return d.wait_exit() == 0
    finally:
        d.close()


def one_run(rounds, binary_dir):
    with tempfile.TemporaryDirectory(prefix="zv-doors-") as tmp:
        root = Path(tmp)
        door_dir = root / "door"
        door_dir.mkdir()
        (door_dir / "zavvote").symlink_to(binary_dir / "zavvote")
        (door_dir / "ENGLISH.VDL").write_bytes((binary_dir / "ENGLISH.VDL").read_bytes())
        (door_dir / "VADEVOZ.CFG").write_bytes(config(**{"120": 1, "88": 0}))
        (door_dir / "VADEVOZ.IDX").write_bytes(
            b"".join(booth(f"Booth {n}", f"Question {n}?", n) for n in range(1, BOOTHS + 1)))
        (door_dir / "VADEVOZ.ASR").write_bytes(answers(["Yes", "No", "Maybe"]) * BOOTHS)
        times, failures = [], []

        def node(n):
            rng = random.Random()
            for r in range(rounds):
                try:
                    if not session(door_dir, root / f"node{n}", f"CALLER {n} {r}", times, rng):
                        failures.append(f"node {n} round {r}: exit code")
                except AssertionError as e:
                    failures.append(str(e)[:2000])

        threads = [threading.Thread(target=node, args=(n,)) for n in range(1, NODES + 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

        usr = (door_dir / "VADEVOZ.USR").read_bytes()
        asr = (door_dir / "VADEVOZ.ASR").read_bytes()
        records = [usr[i:i + USER_SIZE] for i in range(0, len(usr), USER_SIZE)]
        names = [r[1:1 + r[0]] for r in records]
        if len(set(names)) != len(names) or len(names) != NODES * rounds:
            failures.append(f"{len(names)} caller records, {len(set(names))} names")
        for b in range(BOOTHS):
            voters = sum(1 for r in records if r[62 + b] != 0)
            tally = sum(asr[b * ANSWER_SIZE + 1:b * ANSWER_SIZE + 19])
            if voters != len(records) or tally != voters:
                failures.append(f"booth {b + 1}: tally {tally}, {voters} voters, "
                                f"{len(records)} callers")
        check = subprocess.run([str(binary_dir.parent / "zavvote-db"), "--check", str(door_dir)],
                               capture_output=True)
        if check.returncode != 0:
            failures.append(check.stdout.decode(errors="replace"))
        return times, failures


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
    for run in range(1, args.runs + 1):
        times, failures = one_run(args.rounds, build / "door")
        all_times += times
        bad += bool(failures)
        print(f"run {run:2d}: {len(times)} votes, "
              f"{'consistent, nothing lost' if not failures else 'PROBLEMS'}")
        for f in failures[:5]:
            print("    " + f.replace("\n", "\n    "))
    if all_times:
        all_times.sort()
        p99 = all_times[min(len(all_times) - 1, int(0.99 * len(all_times)))]
        print(f"vote to results on the caller's screen ({len(all_times)} votes): "
              f"median {statistics.median(all_times) * 1000:.1f} ms, p99 {p99 * 1000:.1f} ms")
    print(f"{bad} of {args.runs} runs with problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
