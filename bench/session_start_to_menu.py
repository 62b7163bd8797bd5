#!/usr/bin/python3
"""Benchmark: time from starting the door to a complete main menu, in local mode.

Starts the built door --runs times in fresh temporary door directories (console on a pty,
/L), and for each run measures the wall time from the process start until the main menu is
complete on the console: the bottom border on row 23 and the highlight bar on item 1. The
first run creates the vote database (default booth); later runs in the same directory find
it, so both cases are reported.

Memory: the door's anonymous memory and resident set at its main menu (from
/proc/PID/smaps_rollup), beside `less` showing a file on a pty in the same run.
"""

import argparse
import os
import pty
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "screen"))
import harness  # noqa: E402
from session_helpers import config  # noqa: E402


def menu_complete(d):
    s = d.console
    return "▀■▄■▀■▄■" in s.row(23) and s.cell(15, 14).bg != 0


def memory_kb(pid):
    """Anonymous memory and resident set (kB) of a running process."""
    fields = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
        name, value = line.split(":", 1)
        fields[name] = int(value.split()[0])
    return fields["Anonymous"], fields["Rss"]


def less_memory():
    """`less` at the first page of a file on a pty: the reference for a session's memory."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("less", ["less", __file__])
    try:
        time.sleep(0.5)
        while True:
            try:
                if not os.read(fd, 65536):
                    break
            except BlockingIOError:
                break
            os.set_blocking(fd, False)
        return memory_kb(pid)
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(fd)


memory = []


def one_run(directory):
    d = harness.Door(directory, files={"VADEVOZ.CFG": config()}, args=["/L"])
    try:
        start = time.monotonic()
        d.start()
        d.wait_until(lambda: menu_complete(d), timeout=30, what="the main menu")
        elapsed = time.monotonic() - start
        memory.append(memory_kb(d.proc.pid))
        d.type("7")
        d.wait_quiet()
        if d.running:
            d.key("enter")
        d.wait_exit()
        return elapsed
    finally:
        d.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=10, help="starts measured for each case")
    args = ap.parse_args()
    if harness.door_binary() is None:
        sys.exit("no door binary: build first or set ZAVVOTE_BUILD_DIR")

    fresh, again = [], []
    for _ in range(args.runs):
        with tempfile.TemporaryDirectory() as tmp:
            door_dir = Path(tmp) / "door"
            fresh.append(one_run(door_dir))
            # the same directory again: database and log already there
            again.append(one_run(door_dir))
    for name, times in (("new door directory", fresh), ("existing database", again)):
        ms = [1000 * t for t in times]
        print(f"start to main menu, {name}: median {statistics.median(ms):.0f} ms, "
              f"min {min(ms):.0f} ms, max {max(ms):.0f} ms ({len(ms)} runs)")
    anon, rss = less_memory()
    print(f"memory at the main menu: anonymous {min(m[0] for m in memory)}-"
          f"{max(m[0] for m in memory)} kB, resident {min(m[1] for m in memory)}-"
          f"{max(m[1] for m in memory)} kB; less on a pty: anonymous {anon} kB, "
          f"resident {rss} kB")


if __name__ == "__main__":
    main()
