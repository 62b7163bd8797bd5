#!/usr/bin/python3
"""Idle CPU and wake-ups of the door waiting at its main menu.

    ZAVVOTE_BUILD_DIR=build-release /usr/bin/python3 bench/input_idle_latency.py [seconds]

Starts the door twice, in local mode (the console on a pty) and with a caller on the
standard-input link (a second pty), and once the main menu waits for a key measures:
- idle CPU: user + system time the door used over `seconds` (default 30) of waiting, as a
  share of one core, read from /proc/<pid>/stat;
- wake-ups: how often the door left its wait over the same time, a second (its context
  switches from /proc/<pid>/status: every time it blocks and is woken counts one).

The time from a key to the screen is measured by bench/key_to_screen.cpp, which reads the
ptys itself: a Python terminal emulator between the door and the clock would add more than
the door takes.

Use a build without sanitizers for figures. Never part of the test run.
"""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "screen"))
import harness  # noqa: E402
from session_helpers import config  # noqa: E402

MENU_BORDER = "▀■▄■▀■▄■"


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    counts = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, value = line.partition(":")
        if key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
            counts[key] = int(value)
    return sum(counts.values())


DOOR_SYS = "\r\n".join(["COM1:", "38400", "", "", "", "", "", "", "", "BENCH CALLER", "", "",
                        "", "", "50", "", "", "", "999", "GR"]) + "\r\n"


def measure(tmp, caller, seconds):
    # The shipped configuration with the caller on standard input/output and no alias
    # question, so a new caller goes straight to the main menu.
    files = {"VADEVOZ.CFG": config()}
    if caller:
        files["DOOR.SYS"] = DOOR_SYS
    side_name = "caller" if caller else "console"
    with harness.Door(Path(tmp) / side_name, files=files, caller=caller,
                      args=[] if caller else ["/L"]) as d:
        d.start()
        side = d.side(side_name)
        d.wait_until(lambda: MENU_BORDER in side.row(23), what="the main menu")
        # The status line's clock writes once a second: settled means quiet for half of that.
        d.wait_quiet(quiet=0.5)

        w0, c0, t0 = wakeups(d.proc.pid), cpu_seconds(d.proc.pid), time.monotonic()
        time.sleep(seconds)  # the measurement itself: the door left alone
        w1, c1, t1 = wakeups(d.proc.pid), cpu_seconds(d.proc.pid), time.monotonic()
        idle = 100.0 * (c1 - c0) / (t1 - t0)
        rate = (w1 - w0) / (t1 - t0)
        where = "caller on the link" if caller else "local session"
        print(f"{where}: idle at the menu over {seconds:.0f} s: CPU {idle:.3f} % of one core, "
              f"{rate:.1f} wake-ups a second (load average {os.getloadavg()[0]:.1f}) "
              f"(target: at most 0.05 % and 2 a second)")


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
    if harness.door_binary() is None:
        sys.exit("no door binary: build it or set ZAVVOTE_BUILD_DIR")
    print(f"build: {harness.build_dir()}")
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        measure(tmp, False, seconds)
        measure(tmp, True, seconds)


if __name__ == "__main__":
    main()
