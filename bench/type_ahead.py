"""Benchmark: keys typed ahead, in bursts, by a caller on the standard-input link of a headless
door (no console: the door's longest sleep there is a minute, so a key left in memory while the
door sleeps shows at once).

    type_ahead.py [--keys N] [--seed S]          (default 30000 keys)

The caller moves the main menu's bar down and up again, in bursts of 1 to 8 keys (written at
once, or key by key up to 0.3 ms apart), the next burst following the last answer at once or
0 to 3 ms later (keys arriving just as the door goes to sleep is the case that matters). Every key's answer is one bar move on the caller's screen; a key's latency is the
time from writing its burst to its answer's arrival. Reported: keys answered later than 50 ms
(the target is 0), median, 99th percentile and largest latency; the same walk through `cat` on
a raw pty (an echo of each key) is the reference. A key not answered within 2 s is counted and
then waited for (at most 65 s); three of them end the run. Run on an optimised build; the machine
may be shared, so the latencies swing with its load."""

import argparse
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "screen"))

import harness  # noqa: E402
from session_helpers import CFG_ALIASES, DOOR_SYS, config, wait_for_menu  # noqa: E402

DOWN, UP = b"\x1b[B", b"\x1b[A"
STALL_MS = 50.0
GIVE_UP_MS = 2000.0


def walk(write, answers_so_far, read_more, keys, seed):
    """Sends the bursts; answers_so_far() counts answers received, read_more(timeout) reads.
    Returns the latencies (ms) and the count of keys later than GIVE_UP_MS."""
    rng = random.Random(seed)
    latencies, late, sent, direction = [], 0, 0, 0
    while sent < keys:
        n = min(rng.randint(1, 8), keys - sent)
        burst = b"".join(DOWN if (direction + i) % 2 == 0 else UP for i in range(n))
        direction += n
        base = answers_so_far()
        t0 = time.monotonic()
        if rng.random() < 0.5:
            write(burst)
        else:
            # Key by key, a fraction of a millisecond apart: some arrive while the door is
            # busy with the one before, some just as it turns to wait.
            for i in range(n):
                write(burst[i * 3:i * 3 + 3])
                spin_until = time.monotonic() + rng.uniform(0, 0.0003)
                while time.monotonic() < spin_until:
                    pass
        seen = 0
        while seen < n:
            waited = (time.monotonic() - t0) * 1000
            if not read_more(0.05):
                if waited > GIVE_UP_MS + 63000:
                    raise SystemExit(f"no answer within a minute after {sent} keys")
                continue
            got = answers_so_far() - base
            now = (time.monotonic() - t0) * 1000
            latencies.extend([now] * (min(got, n) - seen))
            seen = min(got, n)
        late += sum(1 for v in latencies[-n:] if v > GIVE_UP_MS)
        if late >= 3:
            raise SystemExit(f"three keys later than {GIVE_UP_MS:.0f} ms after {sent} keys")
        sent += n
        # Half the time the next keys follow the answer at once, as a script's would.
        if rng.random() < 0.5:
            time.sleep(rng.uniform(0, 0.003))
    return latencies, late


def report(name, latencies, late):
    s = sorted(latencies)
    stalls = sum(1 for v in s if v > STALL_MS)
    p99 = s[min(len(s) - 1, int(len(s) * 0.99))]
    print(f"{name:>6}: {len(s)} keys, {stalls} answered later than {STALL_MS:.0f} ms "
          f"(target 0), median {statistics.median(s):.2f} ms, p99 {p99:.2f} ms, "
          f"largest {s[-1]:.1f} ms")
    return stalls


def run_door(keys, seed):
    work = Path(tempfile.mkdtemp(prefix="zv-bench-typeahead-"))
    d = harness.Door(work / "door", caller=True, headless=True,
                     files={"DOOR.SYS": DOOR_SYS, "VADEVOZ.CFG": config(**{str(CFG_ALIASES): 0})})
    d.start()
    try:
        wait_for_menu(d, "caller")
        # Every bar move paints the new item in the bar's colours: one "44m" per answer.
        d._stop = True
        d._wake()  # the reader sleeps in poll with no timeout
        d._thread.join()
        fd = d.caller.master
        got = bytearray()
        counted = [0, 0]  # answers, bytes of got already searched

        def answers():
            pos = counted[1]
            while True:
                i = got.find(b"44m", pos)
                if i < 0:
                    break
                counted[0] += 1
                pos = i + 3
            counted[1] = max(pos, len(got) - 2)
            return counted[0]

        def read_more(timeout):
            r, _, _ = select.select([fd], [], [], timeout)
            if not r:
                return False
            try:
                got.extend(os.read(fd, 65536))
            except BlockingIOError:
                return False
            return True

        return walk(lambda b: os.write(fd, b), answers, read_more, keys, seed)
    finally:
        d.close()
        shutil.rmtree(work, ignore_errors=True)


def run_cat(keys, seed):
    master, slave = os.openpty()
    tty.setraw(slave)
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen(["cat"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    got = bytearray()
    try:
        def read_more(timeout):
            r, _, _ = select.select([master], [], [], timeout)
            if not r:
                return False
            got.extend(os.read(master, 65536))
            return True

        return walk(lambda b: os.write(master, b), lambda: len(got) // 3, read_more, keys, seed)
    finally:
        proc.kill()
        proc.wait()
        os.close(master)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--keys", type=int, default=30000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    report("cat", *run_cat(a.keys, a.seed))
    stalls = report("door", *run_door(a.keys, a.seed))
    sys.exit(1 if stalls else 0)


if __name__ == "__main__":
    main()
